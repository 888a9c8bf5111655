/*
 * Implements SectionBuilder's append and patch operations over one growing byte vector. The add_
 * and reserve calls append after zero padding and return positions; the put_ calls later overwrite
 * bytes at those positions through at, which refuses any write reaching past the current end.
 * root_started_ freezes the buffer's length once begin_root runs, and finish hands the bytes over
 * only after that.
 */
#include "archive/section_builder.h"

#include <cstring>
#include <string>

#include "archive/errors.h"
#include "archive/format.h"
#include "archive/rel_layout.h"
#include "common/invariant.h"

namespace sorvane::archive {

// position + length is never computed, so a huge length cannot wrap past the check.
uint8_t* SectionBuilder::at(size_t position, size_t length) {
  if (position > bytes_.size() || bytes_.size() - position < length) {
    invariant_failed("section write at " + std::to_string(position) + " passes its end");
  }
  return bytes_.data() + position;
}

void SectionBuilder::pad_to(size_t align) {
  if (root_started_) invariant_failed("nothing may follow a section's root");
  // With size 13 and align 8, rem is 5, so 3 zero bytes bring the size to 16.
  size_t rem = bytes_.size() % align;
  if (rem != 0) bytes_.resize(bytes_.size() + (align - rem), 0);
}

size_t SectionBuilder::add_array(const void* data, size_t byte_length, size_t align) {
  pad_to(align);
  size_t start = bytes_.size();
  // Copied in without zeroing the room first.
  const uint8_t* from = static_cast<const uint8_t*>(data);
  // An empty array adds no bytes but still returns the padded position.
  if (byte_length != 0) bytes_.insert(bytes_.end(), from, from + byte_length);
  return start;
}

size_t SectionBuilder::reserve(size_t byte_length, size_t align) {
  pad_to(align);
  size_t start = bytes_.size();
  bytes_.resize(start + byte_length, 0);
  return start;
}

Result<PlacedString> SectionBuilder::add_string_text(std::string_view text) {
  // The out-of-line word stores len >> 6 shifted left by 8, which fits in 64 bits only for lengths
  // below 2^62.
  if (uint64_t{text.size()} >= kMaxStringLength) {
    return archive_error(ArchiveErrorKind::kSerialize,
                         "string of " + std::to_string(text.size()) + " bytes is too long to archive");
  }
  // Inline texts get no position; put_string never reads text_position for them.
  if (text.size() <= kInlineStringMax) return PlacedString{text, 0};
  return PlacedString{text, add_array(text.data(), text.size(), 1)};
}

size_t SectionBuilder::begin_root(size_t root_size) {
  // A root whose size is a multiple of 8, placed at a multiple of 8, leaves the whole buffer a
  // multiple of 8, which finish requires.
  if (root_size % kSectionAlign != 0) invariant_failed("a root's size must be a multiple of 8");
  size_t start = reserve(root_size, kSectionAlign);
  root_started_ = true;
  return start;
}

void SectionBuilder::put_u8(size_t at_pos, uint8_t v) { *at(at_pos, 1) = v; }
void SectionBuilder::put_u16(size_t at_pos, uint16_t v) { store_u16(at(at_pos, 2), v); }
void SectionBuilder::put_u32(size_t at_pos, uint32_t v) { store_u32(at(at_pos, 4), v); }
void SectionBuilder::put_u64(size_t at_pos, uint64_t v) { store_u64(at(at_pos, 8), v); }

void SectionBuilder::put_vector(size_t field, size_t array_position, uint64_t count) {
  // Both positions lie inside this buffer, which is far below 2^63 bytes.
  int64_t distance = static_cast<int64_t>(array_position) - static_cast<int64_t>(field);
  store_rel_vector(at(field, kRelVectorSize), distance, count);
}

void SectionBuilder::put_string(size_t field, const PlacedString& s) {
  uint8_t* p = at(field, kArchivedStringSize);
  if (s.text.size() <= kInlineStringMax) {
    // Inline form: all 16 bytes are set to kInlineFill, then the text is copied over the front; a
    // 16-byte text leaves no fill byte, and the reader stops at 16.
    std::memset(p, kInlineFill, kArchivedStringSize);
    if (!s.text.empty()) std::memcpy(p, s.text.data(), s.text.size());
    return;
  }
  // Out-of-line form: the length word, then the signed distance from this field to the text placed
  // by add_string_text.
  store_u64(p, out_of_line_string_word(s.text.size()));
  store_i64(p + 8, static_cast<int64_t>(s.text_position) - static_cast<int64_t>(field));
}

std::vector<uint8_t> SectionBuilder::finish() && {
  if (!root_started_ || bytes_.size() % kSectionAlign != 0) {
    invariant_failed("a section ends with its root on a multiple of 8");
  }
  return std::move(bytes_);
}

}  // namespace sorvane::archive
