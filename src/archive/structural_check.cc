/*
 * Checks a serialised section's relative layout before anything reads it. The root sits at the end
 * of the bytes. A window [lo_, hi_) bounds where the next child may lie: lo_ moves past each
 * walked child, so children must come in order. hi_ is the root's start, or an array's start while
 * that array's records are walked, so their items precede the array. checked_root chooses which
 * vectors and strings to walk for each RootType, and in what order.
 */
#include "archive/structural_check.h"

#include <cstdint>

#include "archive/format.h"
#include "archive/meta_format.h"
#include "archive/rel_layout.h"
#include "unicode/utf8.h"

namespace sorvane::archive {
namespace {

// For example, a buffer at an address divisible by 8 with offset 24 passes an 8-byte alignment.
bool is_aligned(const uint8_t* base, uint64_t offset, size_t align) {
  // The address as an integer: base is a real pointer and offset a checked
  // position inside its range.
  return (reinterpret_cast<uintptr_t>(base) + offset) % align == 0;
}

// The metadata table: names (archived strings), type codes, then the
// MetaColumn records, each with a known tag and the vectors that tag has.
bool walk_meta_column(LayoutWalk& walk, size_t column) {
  // tag() proves the byte is inside the range and at most kMetaMaxTag before that byte indexes the
  // layout table.
  if (!walk.tag(column + kMetaColumnTagAt, kMetaMaxTag)) return false;
  uint8_t tag = walk.byte_at(column + kMetaColumnTagAt);
  const MetaFirstArrayLayout& first = kMetaFirstArrayLayouts[tag];
  if (!walk.vector(column + kMetaColumnFirstAt, first.element_size, first.align)) return false;
  if (!walk.vector(column + kMetaColumnSecondAt, 1, 1)) return false;
  // Only a column tagged kMetaTagStr has a third vector; other tags pass after the second.
  return tag != kMetaTagStr || walk.vector(column + kMetaColumnThirdAt, 1, 1);
}

bool walk_meta_table(LayoutWalk& walk) {
  // The order matters because each walk advances the window start: the names come first, then the
  // types, then the columns.
  return walk.begin(kMetaTableRootSize) &&
         walk.vector_of_records(walk.root() + kMetaNamesAt, kArchivedStringSize, kSectionAlign,
                                [&walk](size_t name) { return walk.string(name); }) &&
         walk.vector(walk.root() + kMetaTypesAt, 1, 1) &&
         walk.vector_of_records(walk.root() + kMetaColumnsAt, kMetaColumnSize, kSectionAlign,
                                [&walk](size_t column) { return walk_meta_column(walk, column); });
}

}  // namespace

bool LayoutWalk::begin(size_t root_size) {
  if (bytes_.size() < root_size) return false;
  // The root is the last root_size bytes; everything it refers to must lie before it.
  root_ = bytes_.size() - root_size;
  if (!is_aligned(bytes_.data(), root_, kSectionAlign)) return false;
  lo_ = 0;
  hi_ = root_;
  return true;
}

bool LayoutWalk::field_inside(size_t field, size_t size) const {
  // Comparing the remaining bytes avoids overflowing field + size. With 100 bytes, field 96 and
  // size 8, only 4 bytes remain, so the check is false.
  return field <= bytes_.size() && bytes_.size() - field >= size;
}

bool LayoutWalk::in_window(uint64_t start, uint64_t size, size_t align) const {
  // start > hi_ is tested before hi_ - start so that the subtraction cannot wrap. start < lo_
  // rejects a child that overlaps one walked earlier.
  if (start < lo_ || start > hi_ || size > hi_ - start) return false;
  return is_aligned(bytes_.data(), start, align);
}

bool LayoutWalk::place_array(size_t field, size_t element_size, size_t align, Placed* out) const {
  if (!field_inside(field, kRelVectorSize)) return false;
  RelVector v = load_rel_vector(bytes_.data() + field);
  uint64_t size;
  // The byte size is count times element size, and it fails on 64-bit overflow or above
  // kMaxArrayBytes. For example, a count of 2^62 with 8-byte elements overflows.
  if (__builtin_mul_overflow(v.count, uint64_t{element_size}, &size) || size > kMaxArrayBytes) return false;
  uint64_t start;
  if (!offset_by(field, v.distance, bytes_.size(), &start)) return false;
  if (!in_window(start, size, align)) return false;
  *out = {start, size};
  return true;
}

bool LayoutWalk::vector(size_t field, size_t element_size, size_t align) {
  Placed array;
  if (!place_array(field, element_size, align, &array)) return false;
  // The next child must start at or after this array's end.
  lo_ = array.start + array.size;
  return true;
}

bool LayoutWalk::string(size_t field) {
  if (!field_inside(field, kArchivedStringSize)) return false;
  const uint8_t* p = bytes_.data() + field;
  ArchivedStringForm s = load_archived_string(p);
  // Inline text sits in the field itself, so the window does not move.
  if (!s.out_of_line) {
    return unicode::is_valid_utf8({reinterpret_cast<const char*>(p), static_cast<size_t>(s.length)});
  }
  // Out-of-line text must be longer than kInlineStringMax; text that would fit inline is rejected.
  if (s.length <= kInlineStringMax) return false;
  uint64_t start;
  if (!offset_by(field, s.distance, bytes_.size(), &start) || !in_window(start, s.length, 1)) return false;
  if (!unicode::is_valid_utf8(
          {reinterpret_cast<const char*>(bytes_.data() + start), static_cast<size_t>(s.length)})) {
    return false;
  }
  // Like an array, the string's bytes push the window start past them.
  lo_ = start + s.length;
  return true;
}

bool LayoutWalk::tag(size_t field, uint8_t max) const {
  return field_inside(field, 1) && bytes_[field] <= max;
}

std::optional<size_t> checked_root(std::span<const uint8_t> bytes, RootType type) {
  LayoutWalk walk(bytes);
  bool ok = false;
  switch (type) {
    case RootType::kDocTable:
      // Each entry's key text is walked while the window ends at the entry array, so all keys lie
      // before it.
      ok = walk.begin(kTableRootSize) &&
           walk.vector_of_records(walk.root(), kDocEntrySize, kSectionAlign,
                                  [&walk](size_t entry) { return walk.string(entry + kDocEntryKeyAt); });
      break;
    case RootType::kSortIndex:
      ok = walk.begin(kTableRootSize) && walk.vector(walk.root(), 4, 4);
      break;
    case RootType::kBundleTable:
      ok = walk.begin(kTableRootSize) && walk.vector(walk.root(), kBundleEntrySize, kSectionAlign);
      break;
    case RootType::kBundleStrings:
      ok = walk.begin(kBundleStringsRootSize) && walk.vector(walk.root() + kBlockTextAt, 1, 1) &&
           walk.vector(walk.root() + kBlockCompEndsAt, 4, 4) &&
           walk.vector(walk.root() + kBlockRawEndsAt, 4, 4) &&
           walk.vector(walk.root() + kBlockDocFramesAt, 4, 4);
      break;
    case RootType::kDocumentRecord: {
      // The key comes first, then each archived vector in enumeration order, each after the one
      // before.
      ok = walk.begin(kDocumentRecordRootSize) && walk.string(walk.root() + kRecordKeyAt);
      size_t document = walk.root() + kRecordDocumentAt;
      for (size_t i = 0; ok && i < kArchivedVectorCount; ++i) {
        const ArrayLayout& layout = kArchivedVectorLayouts[i];
        ok = walk.vector(document + archived_vector_at(static_cast<ArchivedVector>(i)), layout.element_size,
                         layout.align);
      }
      break;
    }
    case RootType::kMetaTable:
      ok = walk_meta_table(walk);
      break;
  }
  // Any failed step, whatever the root type, gives nothing rather than a partial result.
  if (!ok) return std::nullopt;
  return walk.root();
}

}  // namespace sorvane::archive
