/*
 * Defines the key order for sort indexes and reads a sort index section as a span of uint32
 * entries, found through the vector at its root.
 */
#include "archive/format.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive/tables.h"

namespace sorvane::archive {

bool key_order_less(uint16_t graphemes_a, std::string_view key_a, uint16_t graphemes_b, std::string_view key_b) {
  // A key with fewer graphemes sorts first; a 2-grapheme key precedes every 3-grapheme key
  // whatever its bytes.
  if (graphemes_a != graphemes_b) return graphemes_a < graphemes_b;
  // char_traits<char> compares as unsigned bytes, a prefix first.
  return key_a < key_b;
}

std::optional<std::span<const uint32_t>> checked_sort_index(std::span<const uint8_t> section) {
  std::optional<size_t> root = checked_root(section, RootType::kSortIndex);
  if (!root) return std::nullopt;
  // The root is itself the vector; checked_span_at also ends in misaligned_array when the entries
  // are not 4-aligned.
  return checked_span_at<uint32_t>(section, *root);
}

}  // namespace sorvane::archive
