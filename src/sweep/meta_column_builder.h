// A growing metadata column, typed by its field's kind. A value of another
// kind than the column's (or no value) becomes a null, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "archive/meta.h"
#include "common/result.h"
#include "sweep/arrow/array.h"
#include "sweep/arrow/null_bitmap_builder.h"
#include "sweep/scan_table_columns.h"
#include "sweep/utf8_column_builder.h"

namespace sorvane::sweep {

template <class T>
struct PrimitiveColumnBuilder {
  std::vector<T> values;  // a null's slot holds 0
  arrow::NullBitmapBuilder validity;
};

using Int64ColumnBuilder = PrimitiveColumnBuilder<int64_t>;
using Float64ColumnBuilder = PrimitiveColumnBuilder<double>;
using BooleanColumnBuilder = PrimitiveColumnBuilder<uint8_t>;  // one byte per row, 0 or 1, packed at the end

using MetaColumnBuilder =
    std::variant<Int64ColumnBuilder, Float64ColumnBuilder, BooleanColumnBuilder, Utf8ColumnBuilder>;

// 1 Int64, 2 Float64, 3 Boolean, any other code Utf8 (with validity).
MetaColumnBuilder new_meta_column_builder(uint8_t kind);
std::vector<MetaColumnBuilder> init_meta_column_builders(std::span<const MetaColumnSpec> columns);

// The value bytes of a utf8 column, 0 for the other kinds.
uint64_t meta_column_utf8_bytes(const MetaColumnBuilder& builder);

inline constexpr std::string_view kMetaColumnOverflowMessage =
    "scan_table: a metadata column exceeds the 2 GiB utf8 offset limit";

// Whether `value` is of the kind a column of type `type` holds; any other
// value, and no value, is a null there.
bool meta_value_fits_column(arrow::Type type, const std::optional<archive::MetaValue>& value);

// Whether a utf8 column holding `held` bytes takes `count` copies of a
// `size`-byte string within `offset_limit`.
bool meta_repeats_fit(uint64_t held, uint64_t size, uint64_t count, uint64_t offset_limit);

// Appends `value` `count` times. Fails only for a utf8 column whose offsets
// would pass `offset_limit`, with a compute error of the text above; the
// column is then unchanged.
Status append_meta_values(MetaColumnBuilder& builder, const std::optional<archive::MetaValue>& value,
                          uint64_t count, uint64_t offset_limit = kUtf8OffsetLimit);

// The column as an Arrow array (booleans bit-packed); the builder is empty
// afterwards.
Result<arrow::ArrayPtr> meta_column_to_array(MetaColumnBuilder& builder);

}  // namespace sorvane::sweep
