/*
 * Small helpers over metadata types and rows: a printable name per type, decoding a stored type
 * code, an empty row, checking a row against a schema, and finding a field by name.
 */
#include <string>

#include "archive/errors.h"
#include "archive/meta.h"

namespace sorvane::archive {

std::string_view meta_type_name(MetaType type) {
  switch (type) {
    case MetaType::kStr:
      return "str";
    case MetaType::kInt:
      return "int";
    case MetaType::kFloat:
      return "float";
    case MetaType::kBool:
      return "bool";
  }
  // Reached only for a value outside the enumerators, such as one cast from an unchecked code.
  return "?";
}

std::optional<MetaType> meta_type_from_code(uint8_t code) {
  // Codes 0 through kMaxMetaTypeCode map onto the enum by value.
  if (code > kMaxMetaTypeCode) return std::nullopt;
  return static_cast<MetaType>(code);
}

MetaRow null_meta_row(size_t field_count) { return MetaRow(field_count); }

Status check_meta_row(const MetaSchema& schema, const MetaRow& row) {
  if (row.size() != schema.size()) {
    return archive_error(ArchiveErrorKind::kValidate, "metadata row has " + std::to_string(row.size()) +
                                                          " values, schema has " + std::to_string(schema.size()) +
                                                          " fields");
  }
  for (size_t i = 0; i < row.size(); ++i) {
    // An empty cell fits every type; only a present value of another type fails, and the first
    // such field ends the check.
    if (!row[i] || meta_value_type(*row[i]) == schema[i].type) continue;
    return archive_error(ArchiveErrorKind::kValidate,
                         "metadata field '" + schema[i].name + "' is " + std::string(meta_type_name(schema[i].type)) +
                             ", got " + std::string(meta_type_name(meta_value_type(*row[i]))));
  }
  return Status::ok_status();
}

// Linear search; with duplicate names the lowest index wins.
std::optional<size_t> meta_field_index(const MetaSchema& schema, std::string_view name) {
  for (size_t i = 0; i < schema.size(); ++i) {
    if (schema[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace sorvane::archive
