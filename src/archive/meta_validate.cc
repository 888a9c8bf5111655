#include <string>

#include "archive/errors.h"
#include "archive/meta.h"
#include "archive/meta_format.h"

namespace sorvane::archive {
namespace {

Status invalid(std::string text) { return archive_error(ArchiveErrorKind::kValidate, std::move(text)); }

std::string column_text(std::string_view name, std::string_view what) {
  return "metadata column '" + std::string(name) + "'" + std::string(what);
}

// Each end offset at least the previous one (the first at least 0) and at
// most the data length; bytes after the last end are allowed.
bool string_ends_in_order(const MetaColumnView& column) {
  uint32_t previous = 0;
  for (uint64_t r = 0; r < column.row_count(); ++r) {
    uint32_t end = column.str_end(r);
    if (end < previous || end > column.data_length()) return false;
    previous = end;
  }
  return true;
}

Status validate_column(std::string_view name, uint8_t type_code, const MetaColumnView& column, uint64_t doc_count) {
  // The column's tag decides which arrays it has and the field's type what
  // readers expect: a table where they differ would read as one kind in a
  // row and as nulls in a table, and an append would rewrite it as nulls.
  if (column.tag() != type_code) {
    return invalid(column_text(name, " holds " + std::string(meta_type_name(static_cast<MetaType>(column.tag()))) +
                                         " values, its field is " +
                                         std::string(meta_type_name(static_cast<MetaType>(type_code)))));
  }
  if (column.tag() == kMetaTagStr) {
    if (column.validity_count() != column.row_count()) {
      return invalid(column_text(name, ": offsets/validity length mismatch"));
    }
    if (!string_ends_in_order(column)) return invalid(column_text(name, ": string offsets not monotonic/in range"));
  } else if (column.validity_count() != column.row_count()) {
    return invalid(column_text(name, ": values/validity length mismatch"));
  }
  if (column.row_count() != doc_count) {
    return invalid(column_text(name, " has " + std::to_string(column.row_count()) + " rows, archive has " +
                                         std::to_string(doc_count) + " documents"));
  }
  return Status::ok_status();
}

}  // namespace

Status validate_meta_table(const MetaTableView& table, uint64_t doc_count) {
  if (table.name_count() != table.type_count() || table.name_count() != table.column_count()) {
    return invalid("metadata table names/types/columns lengths differ");
  }
  // No fields: nothing records a row count, so any document count is accepted.
  if (table.name_count() == 0) return Status::ok_status();
  for (uint64_t j = 0; j < table.type_count(); ++j) {
    uint8_t code = table.type_code(j);
    if (code > kMaxMetaTypeCode) return invalid("unknown metadata type code " + std::to_string(code));
  }
  for (uint64_t j = 0; j < table.column_count(); ++j) {
    SV_TRY(validate_column(table.name(j), table.type_code(j), table.column(j), doc_count));
  }
  return Status::ok_status();
}

}  // namespace sorvane::archive
