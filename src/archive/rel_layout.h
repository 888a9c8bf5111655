// The two 16-byte encodings every section and record is made of.
//
// Relative vector: signed 64-bit distance from the vector's own first byte to
// its first element, then the unsigned 64-bit element count.
//
// Archived string: up to 16 bytes inline, filled with 0xFF; longer texts out
// of line, as the word (len & 0x3F) | 0x80 | (len >> 6) << 8 and then the
// signed distance from the string's first byte to its text. 0x80..0xBF cannot
// begin UTF-8 text, which is what tells the two forms apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "archive/format.h"
#include "common/le_bytes.h"

namespace sorvane::archive {

struct RelVector {
  int64_t distance;
  uint64_t count;
};

inline RelVector load_rel_vector(const uint8_t* field) { return {load_i64(field), load_u64(field + 8)}; }
inline void store_rel_vector(uint8_t* field, int64_t distance, uint64_t count) {
  store_i64(field, distance);
  store_u64(field + 8, count);
}

struct ArchivedStringForm {
  bool out_of_line;
  uint64_t length;
  int64_t distance;  // out of line only
};

inline bool is_out_of_line_string(const uint8_t* field) { return (field[0] & 0xC0) == 0x80; }

inline uint64_t out_of_line_string_word(uint64_t length) {
  return (length & 0x3F) | 0x80 | ((length >> 6) << 8);
}

inline ArchivedStringForm load_archived_string(const uint8_t* field) {
  if (is_out_of_line_string(field)) {
    uint64_t word = load_u64(field);
    return {true, ((word >> 8) << 6) | (field[0] & 0x3F), load_i64(field + 8)};
  }
  uint64_t length = 0;
  while (length < kInlineStringMax && field[length] != kInlineFill) ++length;
  return {false, length, 0};
}

// Adds a signed distance to a position inside a buffer of `size` bytes;
// false when the result leaves [0, size] or the arithmetic would wrap.
inline bool offset_by(uint64_t position, int64_t distance, uint64_t size, uint64_t* out) {
  uint64_t target;
  if (distance >= 0) {
    if (__builtin_add_overflow(position, static_cast<uint64_t>(distance), &target)) return false;
  } else {
    uint64_t back = uint64_t{0} - static_cast<uint64_t>(distance);
    if (back > position) return false;
    target = position - back;
  }
  if (target > size) return false;
  *out = target;
  return true;
}

// Readers over bytes that passed the structural check. A position the check
// would have refused is a broken invariant, never a wild read.

// The array of the relative vector at `field`, as a byte offset and count.
struct ArrayAt {
  size_t offset;
  uint64_t count;
};
ArrayAt checked_array_at(std::span<const uint8_t> bytes, size_t field, size_t element_size);

// The text of the archived string at `field`.
std::string_view checked_string_at(std::span<const uint8_t> bytes, size_t field);

[[noreturn]] void misaligned_array(size_t field);

// The typed elements of the relative vector at `field`; T must be a
// little-endian layout whose alignment the structural check has verified.
template <class T>
std::span<const T> checked_span_at(std::span<const uint8_t> bytes, size_t field) {
  ArrayAt a = checked_array_at(bytes, field, sizeof(T));
  const uint8_t* start = bytes.data() + a.offset;
  if (reinterpret_cast<uintptr_t>(start) % alignof(T) != 0) misaligned_array(field);
  return {reinterpret_cast<const T*>(start), static_cast<size_t>(a.count)};
}

}  // namespace sorvane::archive
