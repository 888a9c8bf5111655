/*
 * Accumulates one Arrow utf8 column: value bytes, int32 end offsets that always start with a 0,
 * and a validity bitmap that only tracks valid rows when with_validity_ is set. finish hands all
 * three to make_utf8_array and resets the offsets to {0}.
 */
#include "sweep/utf8_column_builder.h"

#include <utility>

namespace sorvane::sweep {

void Utf8ColumnBuilder::reserve(uint64_t value_bytes, uint64_t rows) {
  values_.reserve(values_.size() + value_bytes);
  offsets_.reserve(offsets_.size() + rows);
}

void Utf8ColumnBuilder::push_valid(uint64_t count) {
  if (with_validity_) validity_.append_n(count, true);
}

void Utf8ColumnBuilder::append_repeated(std::string_view value, uint64_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  int64_t end = static_cast<int64_t>(values_.size());
  for (uint64_t i = 0; i < count; ++i) {
    values_.insert(values_.end(), bytes, bytes + value.size());
    end += static_cast<int64_t>(value.size());
    // Each copy advances the end by the value's size. Appending "ab" three times to 10 stored
    // bytes gives ends 12, 14 and 16.
    offsets_.push_back(static_cast<int32_t>(end));
  }
  push_valid(count);
}

void Utf8ColumnBuilder::append_nulls(uint64_t count) {
  // Nulls repeat the last end, so each takes zero bytes. back() relies on offsets_ never being
  // empty.
  offsets_.insert(offsets_.end(), count, offsets_.back());
  validity_.append_n(count, false);
}

Result<arrow::ArrayPtr> Utf8ColumnBuilder::finish() {
  const auto rows = static_cast<int64_t>(length());
  arrow::BufferPtr validity = validity_.finish();
  // Exchanging with {0} leaves the builder ready to start a new column.
  arrow::BufferPtr offsets = arrow::buffer_from_vector(std::exchange(offsets_, {0}));
  arrow::BufferPtr values = arrow::buffer_from_vector(std::exchange(values_, {}));
  return arrow::make_utf8_array(rows, std::move(offsets), std::move(values), std::move(validity));
}

}  // namespace sorvane::sweep
