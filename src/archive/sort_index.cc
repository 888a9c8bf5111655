#include <algorithm>

#include "archive/format.h"
#include "archive/rel_layout.h"
#include "archive/section_builder.h"
#include "archive/structural_check.h"
#include "archive/tables.h"

namespace sorvane::archive {
namespace {

constexpr size_t kInsertionSortUpTo = 20;

}  // namespace

bool key_order_less(uint16_t graphemes_a, std::string_view key_a, uint16_t graphemes_b, std::string_view key_b) {
  if (graphemes_a != graphemes_b) return graphemes_a < graphemes_b;
  // char_traits<char> compares as unsigned bytes, a prefix first.
  return key_a < key_b;
}

std::vector<uint32_t> sort_doc_order(std::span<const DocEntry> entries) {
  uint32_t n = static_cast<uint32_t>(entries.size());
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  auto less = [entries](uint32_t a, uint32_t b) {
    const DocEntry& x = entries[a];
    const DocEntry& y = entries[b];
    return key_order_less(x.grapheme_count, x.key, y.grapheme_count, y.key);
  };
  if (order.size() <= kInsertionSortUpTo) {
    for (size_t i = 1; i < order.size(); ++i) {
      uint32_t item = order[i];
      size_t j = i;
      for (; j > 0 && less(item, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = item;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), less);
  }
  return order;
}

Result<std::vector<uint8_t>> serialize_sort_index(std::span<const uint32_t> order) {
  SectionBuilder out;
  size_t array = out.add_array(order);
  size_t root = out.begin_root(kTableRootSize);
  out.put_vector(root, array, order.size());
  return std::move(out).finish();
}

std::optional<std::span<const uint32_t>> checked_sort_index(std::span<const uint8_t> section) {
  std::optional<size_t> root = checked_root(section, RootType::kSortIndex);
  if (!root) return std::nullopt;
  return checked_span_at<uint32_t>(section, *root);
}

}  // namespace sorvane::archive
