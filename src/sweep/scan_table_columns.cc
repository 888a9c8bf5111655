/*
 * Builds attribute column descriptors, maps metadata kind codes to Arrow types, and lays out the
 * table schema: key, optional text, attributes, then metadata, the same order the batch plan gives
 * its slots.
 */
#include "sweep/scan_table_columns.h"

#include <utility>

#include "common/ascii.h"

namespace sorvane::sweep {

AttrColumn new_attr_column(std::string name) {
  // Flags the attribute whose values are collected from class names rather than as a plain
  // attribute value.
  const bool is_class = equals_ascii_folded(name, "class");
  return AttrColumn{std::move(name), is_class};
}

std::vector<AttrColumn> attr_columns_from_names(std::span<const std::string> names) {
  std::vector<AttrColumn> columns;
  columns.reserve(names.size());
  for (const std::string& name : names) columns.push_back(new_attr_column(name));
  return columns;
}

arrow::Type meta_column_type(uint8_t kind) {
  switch (kind) {
    case 1: return arrow::Type::kInt64;
    case 2: return arrow::Type::kFloat64;
    case 3: return arrow::Type::kBoolean;
    // Kind 0 and any code not listed fall through to utf8.
    default: return arrow::Type::kUtf8;
  }
}

arrow::SchemaPtr scan_table_schema(bool text, std::span<const AttrColumn> attrs,
                                   std::span<const MetaColumnSpec> metas) {
  std::vector<arrow::Field> fields;
  fields.reserve(1 + (text ? 1 : 0) + attrs.size() + metas.size());
  // Key and text are non-nullable; attribute and metadata fields are nullable.
  fields.push_back({"key", arrow::Type::kUtf8, false});
  if (text) fields.push_back({"text", arrow::Type::kUtf8, false});
  for (const AttrColumn& attr : attrs) fields.push_back({attr.name, arrow::Type::kUtf8, true});
  for (const MetaColumnSpec& meta : metas) fields.push_back({meta.name, meta_column_type(meta.kind), true});
  return arrow::make_schema(std::move(fields));
}

}  // namespace sorvane::sweep
