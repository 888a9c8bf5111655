// A growing utf8 column: value bytes, signed 32-bit offsets starting with one
// 0, and, for nullable columns, validity that keeps no bitmap until the first
// null. The appends trust the caller to have checked the offset limit
// (fits()) and the bytes as UTF-8.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "sweep/arrow/array.h"
#include "sweep/arrow/null_bitmap_builder.h"

namespace sorvane::sweep {

// Whether a column holding `held` value bytes takes `extra` more with every
// offset within `limit`.
inline bool offsets_fit(uint64_t held, uint64_t extra, uint64_t limit) {
  return extra <= limit && held <= limit - extra;
}

class Utf8ColumnBuilder {
 public:
  explicit Utf8ColumnBuilder(bool with_validity) : with_validity_(with_validity) {}

  bool has_validity() const { return with_validity_; }
  uint64_t value_bytes() const { return values_.size(); }
  uint64_t length() const { return offsets_.size() - 1; }
  // Whether `extra` more bytes keep every offset within `limit`.
  bool fits(uint64_t extra, uint64_t limit) const { return offsets_fit(values_.size(), extra, limit); }

  void reserve(uint64_t value_bytes, uint64_t rows);

  // `count` rows of `value`, each valid.
  void append_repeated(std::string_view value, uint64_t count);
  // `count` null rows; the column must have validity.
  void append_nulls(uint64_t count);

  // The column as an Arrow utf8 array, its buffers moved (the bytes are not
  // checked again); the builder is empty afterwards.
  Result<arrow::ArrayPtr> finish();

 private:
  void push_valid(uint64_t count);

  bool with_validity_;
  std::vector<uint8_t> values_;
  std::vector<int32_t> offsets_{0};
  arrow::NullBitmapBuilder validity_;
};

inline Result<arrow::ArrayPtr> finish_utf8_column(Utf8ColumnBuilder& builder) { return builder.finish(); }

}  // namespace sorvane::sweep
