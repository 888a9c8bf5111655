// Validity of a growing column. Until the first null it keeps only counts, so
// a column without nulls never allocates a bitmap and leaves without one.
#pragma once

#include <cstdint>
#include <vector>

#include "sweep/arrow/buffer.h"

namespace sorvane::arrow {

class NullBitmapBuilder {
 public:
  void append(bool valid) { append_n(1, valid); }
  void append_n(uint64_t count, bool valid);

  uint64_t length() const { return length_; }
  uint64_t null_count() const { return null_count_; }
  bool has_bitmap() const { return null_count_ != 0; }

  // The bitmap, 1 = valid, or null when no null was appended; the builder is
  // empty afterwards.
  BufferPtr finish();

 private:
  void materialize();
  void set_run(uint64_t start, uint64_t count);

  uint64_t length_ = 0;
  uint64_t null_count_ = 0;
  std::vector<uint8_t> bits_;  // empty until the first null
};

}  // namespace sorvane::arrow
