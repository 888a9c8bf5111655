// Reads exported C Data Interface structures back the way a consumer would,
// checking the layout rules on the way, so the tests compare plain values.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/arrow/abi.h"
#include "sweep/arrow/export.h"
#include "sweep/arrow/record_batch.h"

namespace sorvane::sweep::testing {

inline bool bit_at(const void* bits, int64_t i) {
  return (static_cast<const uint8_t*>(bits)[i >> 3] >> (i & 7)) & 1;
}

inline bool is_valid_row(const ArrowArray& a, int64_t i) {
  return a.buffers[0] == nullptr || bit_at(a.buffers[0], a.offset + i);
}

// Rows of `a` whose validity bit is cleared (none without a bitmap).
inline int64_t cleared_validity_bits(const ArrowArray& a) {
  int64_t nulls = 0;
  for (int64_t i = 0; i < a.length; ++i) nulls += is_valid_row(a, i) ? 0 : 1;
  return nulls;
}

// Null counts agree with the validity bitmap, and a bitmap is absent only
// without nulls.
inline void expect_null_count_matches(const ArrowArray& a) {
  EXPECT_EQ(a.null_count, cleared_validity_bits(a));
  if (a.buffers[0] == nullptr) {
    EXPECT_EQ(a.null_count, 0);
  }
}

// An array without children whose `n_buffers` buffers are the validity
// bitmap (absent without nulls) and the data, which is never absent.
inline void expect_flat_layout(const ArrowArray& a, int64_t n_buffers) {
  EXPECT_EQ(a.n_buffers, n_buffers);
  EXPECT_EQ(a.n_children, 0);
  for (int64_t b = 1; b < n_buffers; ++b) EXPECT_NE(a.buffers[b], nullptr) << "buffer " << b;
  expect_null_count_matches(a);
}

inline std::vector<std::optional<std::string>> read_utf8(const ArrowArray& a) {
  expect_flat_layout(a, 3);
  const auto* offsets = static_cast<const int32_t*>(a.buffers[1]);
  const auto* values = static_cast<const char*>(a.buffers[2]);
  std::vector<std::optional<std::string>> out;
  for (int64_t i = 0; i < a.length; ++i) {
    const int32_t begin = offsets[a.offset + i];
    const int32_t end = offsets[a.offset + i + 1];
    EXPECT_LE(begin, end);
    std::string_view text(values + begin, static_cast<size_t>(end - begin));
    out.push_back(is_valid_row(a, i) ? std::optional<std::string>(text) : std::nullopt);
  }
  return out;
}

template <class T>
std::vector<std::optional<T>> read_primitive(const ArrowArray& a) {
  expect_flat_layout(a, 2);
  std::vector<std::optional<T>> out;
  for (int64_t i = 0; i < a.length; ++i) {
    T value;
    std::memcpy(&value, static_cast<const char*>(a.buffers[1]) + (a.offset + i) * sizeof(T), sizeof(T));
    out.push_back(is_valid_row(a, i) ? std::optional<T>(value) : std::nullopt);
  }
  return out;
}

inline std::vector<std::optional<bool>> read_boolean(const ArrowArray& a) {
  expect_flat_layout(a, 2);
  std::vector<std::optional<bool>> out;
  for (int64_t i = 0; i < a.length; ++i) {
    out.push_back(is_valid_row(a, i) ? std::optional<bool>(bit_at(a.buffers[1], a.offset + i)) : std::nullopt);
  }
  return out;
}

// Owns one exported array and releases it at the end of the scope, checking
// that release marks it released.
struct ExportedArray {
  ArrowArray array{};
  ~ExportedArray() {
    if (array.release != nullptr) {
      array.release(&array);
      EXPECT_EQ(array.release, nullptr);
    }
  }
};

struct ExportedSchema {
  ArrowSchema schema{};
  ~ExportedSchema() {
    if (schema.release != nullptr) {
      schema.release(&schema);
      EXPECT_EQ(schema.release, nullptr);
    }
  }
};

// Column `i` of a batch, read through the export of the whole batch.
inline std::vector<std::optional<std::string>> utf8_column(const arrow::RecordBatch& batch, size_t i) {
  ExportedArray exported;
  arrow::export_record_batch(batch, &exported.array);
  return read_utf8(*exported.array.children[i]);
}

template <class T>
std::vector<std::optional<T>> primitive_column(const arrow::RecordBatch& batch, size_t i) {
  ExportedArray exported;
  arrow::export_record_batch(batch, &exported.array);
  return read_primitive<T>(*exported.array.children[i]);
}

inline std::vector<std::optional<bool>> boolean_column(const arrow::RecordBatch& batch, size_t i) {
  ExportedArray exported;
  arrow::export_record_batch(batch, &exported.array);
  return read_boolean(*exported.array.children[i]);
}

// The null count of each column of `batch` as its export states it, each
// checked against the column's cleared validity bits; the batch itself (a
// struct array) has none.
inline std::vector<int64_t> exported_null_counts(const arrow::RecordBatch& batch) {
  ExportedArray exported;
  arrow::export_record_batch(batch, &exported.array);
  EXPECT_EQ(exported.array.null_count, 0);
  std::vector<int64_t> out;
  for (int64_t i = 0; i < exported.array.n_children; ++i) {
    const ArrowArray& column = *exported.array.children[i];
    EXPECT_EQ(column.null_count, cleared_validity_bits(column)) << "column " << i;
    out.push_back(column.null_count);
  }
  return out;
}

using Utf8Rows = std::vector<std::optional<std::string>>;

}  // namespace sorvane::sweep::testing
