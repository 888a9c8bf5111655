// The open-addressing tables behind html_tag_from_name and html_attr_from_name,
// inline because the tree builder looks up every tag and attribute name.
// tools/gen_names.py places every lower-case name in its slot with the same
// hash as name_slot below, so the two must change together.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bytes_hash.h"

namespace sorvane::dom::names_detail {

// The generator lays out the words of each key as little-endian loads give them.
static_assert(std::endian::native == std::endian::little, "name slots hold little-endian words");

// Every table name fits in the two words of a short key.
inline constexpr size_t kMaxNameLength = 16;

struct NameSlot {
  uint64_t first;  // short_words of the lower-case name
  uint64_t last;
  uint8_t length;  // 0: empty slot, which ends a probe
  uint8_t id;
};

// For at most 188 names: probes stay short.
inline constexpr size_t kSlotCount = 512;

// In names.gen.cc.
extern const NameSlot kTagSlots[kSlotCount];
extern const NameSlot kAttrSlots[kSlotCount];

// A-Z to a-z in each byte of the word; every other byte, UTF-8 included,
// stays as it is.
inline uint64_t fold_ascii_upper(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const uint64_t low7 = w & ~kHigh;
  // Top bit of each byte: set from 'A' on, and from one past 'Z' on; no carry
  // crosses a byte as low7 is at most 0x7F.
  const uint64_t from_a = low7 + kOnes * (0x80 - 'A');
  const uint64_t past_z = low7 + kOnes * (0x7F - 'Z');
  const uint64_t upper = (from_a ^ past_z) & ~w & kHigh;
  return w | (upper >> 2);
}

// Hashes the words with bit 0x20 set in every byte, which names differing
// only in the case of A-Z share, so the slot is found while the words are
// still being folded for the compare.
inline size_t name_slot(ShortWords w, size_t mask) {
  constexpr uint64_t kCaseBits = 0x2020202020202020ULL;
  return hash_fold_multiply((w.first | kCaseBits) ^ 0xa0761d6478bd642fULL,
                            (w.last | kCaseBits) ^ 0xe7037ed1a0b428dbULL) &
         mask;
}

// The id of the slot whose key equals `name` folded to lower case, else `absent`.
// The generator leaves every table with empty slots, so a probe always ends.
template <size_t N>
uint8_t find_name(std::string_view name, const NameSlot (&slots)[N], uint8_t absent) {
  static_assert(N != 0 && (N & (N - 1)) == 0, "slot count is a power of two");
  if (name.empty() || name.size() > kMaxNameLength) return absent;
  const ShortWords w = short_words(name.data(), name.size());
  const uint64_t first = fold_ascii_upper(w.first);
  const uint64_t last = fold_ascii_upper(w.last);
  for (size_t i = name_slot(w, N - 1);; i = (i + 1) & (N - 1)) {
    const NameSlot& s = slots[i];
    if (s.length == 0) return absent;
    if (s.first == first && s.last == last && s.length == name.size()) return s.id;
  }
}

}  // namespace sorvane::dom::names_detail
