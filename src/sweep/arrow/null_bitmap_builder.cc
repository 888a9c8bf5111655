/*
 * Builds an Arrow validity bitmap lazily. append_n only counts rows while all of them are valid.
 * At the first null, materialize backfills set bits for those earlier rows, and finish hands the
 * bytes over and resets the builder.
 */
#include "sweep/arrow/null_bitmap_builder.h"

#include <cstring>
#include <utility>

namespace sorvane::arrow {

void NullBitmapBuilder::materialize() {
  bits_.assign(bitmap_bytes(length_), 0);
  // Bits at or past length_ stay 0 here and after every later append, so appended nulls need no
  // writes of their own.
  set_run(0, length_);
}

// Sets bits [start, start + count); the bytes must already exist.
void NullBitmapBuilder::set_run(uint64_t start, uint64_t count) {
  uint64_t i = start;
  const uint64_t end = start + count;
  // Example: start 5, count 20 (end 25) sets bits 5 to 7 here, bytes 1 and 2 by memset, then bit
  // 24 in the last loop.
  for (; i < end && (i & 7) != 0; ++i) bits_[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  const uint64_t whole_bytes = (end - i) / 8;
  if (whole_bytes != 0) {
    std::memset(bits_.data() + (i >> 3), 0xFF, whole_bytes);
    i += whole_bytes * 8;
  }
  for (; i < end; ++i) bits_[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
}

void NullBitmapBuilder::append_n(uint64_t count, bool valid) {
  if (count == 0) return;
  if (!valid && null_count_ == 0) materialize();
  if (null_count_ != 0 || !valid) {
    // New bytes start as nulls; only valid runs set bits.
    bits_.resize(bitmap_bytes(length_ + count), 0);
    if (valid) set_run(length_, count);
  }
  length_ += count;
  if (!valid) null_count_ += count;
}

BufferPtr NullBitmapBuilder::finish() {
  BufferPtr bitmap;
  if (null_count_ != 0) bitmap = buffer_from_vector(std::move(bits_));
  bits_ = {};
  length_ = 0;
  null_count_ = 0;
  return bitmap;
}

}  // namespace sorvane::arrow
