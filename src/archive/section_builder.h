// Builds one section, record or string block as a self-contained buffer from
// position 0: children first in field order (each element array aligned for
// its element type with zero bytes, out-of-line texts unaligned), then zero
// bytes to a multiple of 8, then the root record, so that the root fills the
// last bytes and the whole is a multiple of 8. Distances are positions in
// this buffer, so the bytes can be written at any 8-aligned file offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace sorvane::archive {

// Where an archived string's text went: nowhere for an inline string.
struct PlacedString {
  std::string_view text;
  size_t text_position;  // out of line only
};

class SectionBuilder {
 public:
  SectionBuilder() = default;
  // Builds into `reuse`, emptied but keeping its capacity: a writer hands the
  // same buffer back section after section.
  explicit SectionBuilder(std::vector<uint8_t> reuse) : bytes_(std::move(reuse)) { bytes_.clear(); }

  size_t position() const { return bytes_.size(); }

  // Zero bytes up to a multiple of `align`.
  void pad_to(size_t align);

  // An element array after padding to `align`; its position. An empty array
  // still gets its aligned position, which its vector then points at.
  size_t add_array(const void* data, size_t byte_length, size_t align);
  template <class T>
  size_t add_array(std::span<const T> items, size_t align = alignof(T)) {
    return add_array(items.data(), items.size_bytes(), align);
  }
  // Zeroed room for `byte_length` bytes after padding to `align`, to be filled
  // with the put_ calls (arrays of records).
  size_t reserve(size_t byte_length, size_t align);

  // The out-of-line text of an archived string when it needs one (more than
  // 16 bytes); a Serialize error for a text of 2^62 bytes or more.
  Result<PlacedString> add_string_text(std::string_view text);

  // Zero bytes to a multiple of 8, then a zeroed root of `root_size` bytes;
  // the root's position. Nothing may be added after it.
  size_t begin_root(size_t root_size);

  void put_u8(size_t at, uint8_t v);
  void put_u16(size_t at, uint16_t v);
  void put_u32(size_t at, uint32_t v);
  void put_u64(size_t at, uint64_t v);
  // A relative vector at `field` naming `count` elements at `array_position`.
  void put_vector(size_t field, size_t array_position, uint64_t count);
  void put_string(size_t field, const PlacedString& s);

  std::vector<uint8_t> finish() &&;

 private:
  uint8_t* at(size_t position, size_t length);

  std::vector<uint8_t> bytes_;
  bool root_started_ = false;
};

}  // namespace sorvane::archive
