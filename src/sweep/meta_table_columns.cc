/*
 * Builds the metadata table batch column by column. All keys come first, each validated as UTF-8
 * and checked against the offset limit. Each metadata field follows in schema order, filled one
 * cell at a time through append_meta_values. RecordBatch::make then checks the finished columns
 * against the given schema.
 */
#include "sweep/meta_table_columns.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sweep/arrow/error.h"
#include "sweep/meta_column_builder.h"
#include "sweep/utf8_column_builder.h"
#include "unicode/utf8.h"

namespace sorvane::sweep {

arrow::SchemaPtr meta_table_schema(const archive::MetaSchema& meta_schema) {
  std::vector<arrow::Field> fields;
  fields.reserve(1 + meta_schema.size());
  // The key column is non-nullable; every metadata field is nullable because an absent or
  // mismatched value becomes a null.
  fields.push_back({"key", arrow::Type::kUtf8, false});
  for (const archive::MetaField& field : meta_schema) {
    fields.push_back({field.name, meta_column_type(static_cast<uint8_t>(field.type)), true});
  }
  return arrow::make_schema(std::move(fields));
}

Result<arrow::RecordBatch> meta_table_columns(const MetaTableInput& input, const arrow::SchemaPtr& schema) {
  const uint64_t n = input.doc_count;
  std::vector<arrow::ArrayPtr> columns;
  columns.reserve(schema->fields.size());

  Utf8ColumnBuilder keys(/*with_validity=*/false);
  keys.reserve(0, std::min(n, input.offset_limit));
  for (uint64_t i = 0; i < n; ++i) {
    const std::string_view key = input.key_at(i);
    // Validity is checked before size, so an invalid key fails as corrupt data even if it would
    // also overflow; the first bad key stops the build.
    if (!unicode::is_valid_utf8(key)) return invalid_utf8_error(input.quote_key, key, "key");
    if (!keys.fits(key.size(), input.offset_limit)) {
      return arrow::compute_error(single_column_overflow_message(input.quote_key, key));
    }
    keys.append_repeated(key, 1);
  }
  SV_ASSIGN_OR_RETURN(arrow::ArrayPtr key_column, finish_utf8_column(keys));
  columns.push_back(std::move(key_column));

  const archive::MetaSchema& fields = *input.meta_schema;
  for (size_t j = 0; j < fields.size(); ++j) {
    MetaColumnBuilder builder = new_meta_column_builder(static_cast<uint8_t>(fields[j].type));
    for (uint64_t i = 0; i < n; ++i) {
      // Without a meta_cell reader every cell is absent, so every metadata column comes out all
      // null.
      const std::optional<archive::MetaValue> value = input.meta_cell ? input.meta_cell(j, i) : std::nullopt;
      SV_TRY(append_meta_values(builder, value, 1, input.offset_limit));
    }
    SV_ASSIGN_OR_RETURN(arrow::ArrayPtr column, meta_column_to_array(builder));
    columns.push_back(std::move(column));
  }
  return arrow::RecordBatch::make(schema, std::move(columns), static_cast<int64_t>(n));
}

}  // namespace sorvane::sweep
