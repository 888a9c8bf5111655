// The one check every section, document record and string block passes
// before anything reads it: a walk from the root over its relative vectors
// and archived strings proving each child inside the range, aligned (as an
// address, so the range must sit at an 8-aligned place of an aligned
// buffer), before the record that refers to it, and after the child walked
// before it. Only integer offsets are computed, each addition and
// multiplication checked; no pointer is formed from an unchecked offset.
// Values inside the arrays are left to the table checks and the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sorvane::archive {

// The one text of every structural failure; it names nothing on purpose.
inline constexpr std::string_view kStructuralFailureText =
    "failed without error information (the stored relative layout is out of bounds, "
    "misaligned, out of order or not UTF-8)";

// The walk itself, for callers that walk a layout of their own.
class LayoutWalk {
 public:
  explicit LayoutWalk(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Finds the root of `root_size` bytes at the end of the range and opens the
  // window [0, root). False when the range is too short or the root unaligned.
  bool begin(size_t root_size);
  size_t root() const { return root_; }

  // A relative vector at `field`, a position inside the root or inside an
  // element of an array already walked.
  bool vector(size_t field, size_t element_size, size_t align);
  // A vector whose elements have out-of-line items: after the array passes,
  // `each(element_position)` walks each element's items, which must lie
  // between the window's start and the array.
  template <class EachElement>
  bool vector_of_records(size_t field, size_t element_size, size_t align, EachElement each);
  // An archived string at `field`: inline text valid UTF-8; out-of-line text
  // at least 17 bytes, inside the window, valid UTF-8.
  bool string(size_t field);
  // An enumeration tag byte at `field` that must be at most `max`.
  bool tag(size_t field, uint8_t max) const;
  // The byte at `field`, which a passed tag() has proven inside the range.
  uint8_t byte_at(size_t field) const { return bytes_[field]; }

 private:
  struct Placed {
    uint64_t start;
    uint64_t size;
  };
  bool field_inside(size_t field, size_t size) const;
  // The array of the vector at `field`, checked against the window and `align`.
  bool place_array(size_t field, size_t element_size, size_t align, Placed* out) const;
  bool in_window(uint64_t start, uint64_t size, size_t align) const;

  std::span<const uint8_t> bytes_;
  size_t root_ = 0;
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

template <class EachElement>
bool LayoutWalk::vector_of_records(size_t field, size_t element_size, size_t align, EachElement each) {
  Placed array;
  if (!place_array(field, element_size, align, &array)) return false;
  uint64_t saved_hi = hi_;
  hi_ = array.start;
  for (uint64_t i = 0; i < array.size / element_size; ++i) {
    if (!each(static_cast<size_t>(array.start + i * element_size))) return false;
  }
  hi_ = saved_hi;
  lo_ = array.start + array.size;
  return true;
}

enum class RootType : uint8_t {
  kDocTable,
  kSortIndex,
  kBundleTable,
  kBundleStrings,
  kDocumentRecord,
  kMetaTable,
};

// The root's position within `bytes`, or nothing when the layout fails the
// check (report it with kStructuralFailureText).
std::optional<size_t> checked_root(std::span<const uint8_t> bytes, RootType type);

}  // namespace sorvane::archive
