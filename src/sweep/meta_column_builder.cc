/*
 * Builds metadata columns as a variant of typed builders, one per field kind. append_meta_values
 * dispatches by visit to a primitive path that never fails, or to a utf8 path that checks the
 * offset limit first. meta_column_to_array turns each builder into an Arrow array and empties it.
 * Absent values, and values of the wrong kind, become nulls with a zero slot.
 */
#include "sweep/meta_column_builder.h"

#include <string_view>
#include <type_traits>
#include <utility>

#include "sweep/arrow/error.h"

namespace sorvane::sweep {
namespace {

template <class T>
void append_primitive(PrimitiveColumnBuilder<T>& column, const std::optional<archive::MetaValue>& value,
                      uint64_t count) {
  // A bool column stores bytes, but its values arrive as bool.
  using ValueType = std::conditional_t<std::is_same_v<T, uint8_t>, bool, T>;
  // get_if yields null both for no value and for a value of another kind, e.g. a double sent to an
  // int64 column; either way `count` zeros are stored and marked null.
  const ValueType* v = value ? std::get_if<ValueType>(&*value) : nullptr;
  column.values.insert(column.values.end(), count, v ? static_cast<T>(*v) : T{});
  column.validity.append_n(count, v != nullptr);
}

Status append_utf8(Utf8ColumnBuilder& column, const std::optional<archive::MetaValue>& value, uint64_t count,
                   uint64_t offset_limit) {
  const std::string_view* text = value ? std::get_if<std::string_view>(&*value) : nullptr;
  if (text == nullptr) {
    column.append_nulls(count);
    return Status::ok_status();
  }
  // Checked before any append, so on failure the column keeps exactly its earlier rows and bytes.
  if (!meta_repeats_fit(column.value_bytes(), text->size(), count, offset_limit)) {
    return arrow::compute_error(kMetaColumnOverflowMessage);
  }
  column.append_repeated(*text, count);
  return Status::ok_status();
}

// Example: bytes {1,0,1,1,0,0,0,0,1} give two bytes, 0x0D (bits 0, 2 and 3) and 0x01 (bit 8).
std::vector<uint8_t> pack_bits(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> bits(arrow::bitmap_bytes(bytes.size()), 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != 0) bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  }
  return bits;
}

}  // namespace

MetaColumnBuilder new_meta_column_builder(uint8_t kind) {
  switch (kind) {
    case 1: return Int64ColumnBuilder{};
    case 2: return Float64ColumnBuilder{};
    case 3: return BooleanColumnBuilder{};
    // Codes outside 1 to 3 fall through to utf8, so an unknown kind never fails here.
    default: return Utf8ColumnBuilder(/*with_validity=*/true);
  }
}

std::vector<MetaColumnBuilder> init_meta_column_builders(std::span<const MetaColumnSpec> columns) {
  std::vector<MetaColumnBuilder> builders;
  builders.reserve(columns.size());
  for (const MetaColumnSpec& column : columns) builders.push_back(new_meta_column_builder(column.kind));
  return builders;
}

bool meta_value_fits_column(arrow::Type type, const std::optional<archive::MetaValue>& value) {
  // An absent value never fits, and the default branch treats every type other than the three
  // primitives as utf8.
  if (!value) return false;
  switch (type) {
    case arrow::Type::kInt64: return std::holds_alternative<int64_t>(*value);
    case arrow::Type::kFloat64: return std::holds_alternative<double>(*value);
    case arrow::Type::kBoolean: return std::holds_alternative<bool>(*value);
    default: return std::holds_alternative<std::string_view>(*value);
  }
}

bool meta_repeats_fit(uint64_t held, uint64_t size, uint64_t count, uint64_t offset_limit) {
  // The division check keeps size * count from overflowing: limit 10, size 3, count 4 fails
  // because 4 > 10 / 3 = 3. A zero size skips the check, since the product is then 0.
  if (size != 0 && count > offset_limit / size) return false;
  return offsets_fit(held, size * count, offset_limit);
}

uint64_t meta_column_utf8_bytes(const MetaColumnBuilder& builder) {
  const auto* utf8 = std::get_if<Utf8ColumnBuilder>(&builder);
  return utf8 ? utf8->value_bytes() : 0;
}

Status append_meta_values(MetaColumnBuilder& builder, const std::optional<archive::MetaValue>& value,
                          uint64_t count, uint64_t offset_limit) {
  return std::visit(
      [&](auto& column) -> Status {
        if constexpr (std::is_same_v<std::decay_t<decltype(column)>, Utf8ColumnBuilder>) {
          return append_utf8(column, value, count, offset_limit);
        } else {
          append_primitive(column, value, count);
          return Status::ok_status();
        }
      },
      builder);
}

Result<arrow::ArrayPtr> meta_column_to_array(MetaColumnBuilder& builder) {
  return std::visit(
      [](auto& column) -> Result<arrow::ArrayPtr> {
        using Column = std::decay_t<decltype(column)>;
        if constexpr (std::is_same_v<Column, Utf8ColumnBuilder>) {
          return column.finish();
        } else {
          // Rows are read before exchange takes the values vector, which leaves the builder empty.
          const auto rows = static_cast<int64_t>(column.values.size());
          arrow::BufferPtr validity = column.validity.finish();
          auto values = std::exchange(column.values, {});
          if constexpr (std::is_same_v<Column, BooleanColumnBuilder>) {
            // Booleans are packed from one byte per row into bits, while int64 and float64 vectors
            // move into buffers unchanged; the validity buffer is null when no null was appended.
            return arrow::make_boolean_array(rows, arrow::buffer_from_vector(pack_bits(values)), std::move(validity));
          } else if constexpr (std::is_same_v<Column, Int64ColumnBuilder>) {
            return arrow::make_int64_array(rows, arrow::buffer_from_vector(std::move(values)), std::move(validity));
          } else {
            return arrow::make_float64_array(rows, arrow::buffer_from_vector(std::move(values)), std::move(validity));
          }
        }
      },
      builder);
}

}  // namespace sorvane::sweep
