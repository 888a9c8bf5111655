// Layout of the generated named character reference table
// (char_refs.gen.cc, written by tools/gen_char_refs.py). Only char_refs.cc
// reads it; everyone else goes through char_refs.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane::dom::html::char_refs_table {

inline constexpr size_t kEntryCount = 2231;
inline constexpr size_t kMaxNameLength = 32;

// One name. Rows are sorted by name bytes, so the names sharing a prefix form
// one contiguous range and a name sorts before every longer name it starts.
struct Entry {
  uint16_t name_offset;  // into kNamePool
  uint8_t name_length;   // including the ';' when the name has one
  uint8_t second;        // index into kSecondCodePoints, 0 for none
  char32_t first;        // first code point of the replacement
};

extern const char kNamePool[];
extern const char32_t kSecondCodePoints[];
extern const Entry kEntries[kEntryCount];
// Rows whose name starts with letter L (A-Z as 0-25, a-z as 26-51) are
// kEntries[kLetterStart[L]] up to kEntries[kLetterStart[L + 1]].
extern const uint16_t kLetterStart[53];

}  // namespace sorvane::dom::html::char_refs_table
