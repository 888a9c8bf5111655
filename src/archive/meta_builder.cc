/*
 * Builds metadata columns row by row and hands them over as a MetaTable, or rebuilds a builder
 * from a loaded table so an in-place append can keep adding rows. The constructor makes one empty
 * column per schema field. append_row checks the row and the string limits first, then adds one
 * value to every column, so all columns stay the same length. finish moves the columns out.
 * meta_builder_from_loaded checks the loaded counts, type codes and column shapes before adopting
 * the columns.
 */
#include <string>
#include <utility>

#include "archive/errors.h"
#include "archive/meta.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

MetaColumnData empty_column(MetaType type) {
  MetaColumnData c;
  c.type = type;
  return c;
}

// Every row adds one validity byte and one value slot. A null str repeats the previous end: with
// ends {3}, a null row gives ends {3,3}. A null or false bool stores 0.
void add_value(MetaColumnData& c, const std::optional<MetaValue>& value) {
  c.validity.push_back(value ? 1 : 0);
  switch (c.type) {
    case MetaType::kStr:
      if (value) {
        std::string_view text = std::get<std::string_view>(*value);
        c.str_data.insert(c.str_data.end(), text.begin(), text.end());
      }
      // Below 2^32: append_row checked the limit before anything was added.
      c.str_ends.push_back(static_cast<uint32_t>(c.str_data.size()));
      break;
    case MetaType::kInt:
      c.int_values.push_back(value ? std::get<int64_t>(*value) : 0);
      break;
    case MetaType::kFloat:
      c.float_values.push_back(value ? std::get<double>(*value) : 0.0);
      break;
    case MetaType::kBool:
      c.bool_values.push_back(value && std::get<bool>(*value) ? 1 : 0);
      break;
  }
}

// Bytes after the last end belong to no row (readers ignore them); new text
// must start right at that end, or the next row would read them as its own.
void drop_data_after_last_end(MetaColumnData& c) {
  uint64_t last = c.str_ends.empty() ? 0 : c.str_ends.back();
  if (last < c.str_data.size()) c.str_data.resize(static_cast<size_t>(last));
}

[[noreturn]] void loaded_table_unchecked() { invariant_failed("validated on build/read"); }

}  // namespace

MetaTableBuilder::MetaTableBuilder(MetaSchema schema) : schema_(std::move(schema)) {
  columns_.reserve(schema_.size());
  for (const MetaField& f : schema_) columns_.push_back(empty_column(f.type));
}

// Every str field is checked before any column is touched, so a refused row leaves all columns and
// rows_ unchanged.
Status MetaTableBuilder::append_row(const MetaRow& row) {
  SV_TRY(check_meta_row(schema_, row));
  for (size_t i = 0; i < row.size(); ++i) {
    if (!row[i] || schema_[i].type != MetaType::kStr) continue;
    uint64_t used = columns_[i].str_data.size();
    uint64_t adding = std::get<std::string_view>(*row[i]).size();
    // Checking used first keeps the subtraction from wrapping. For example, with limit 10, used 8
    // and adding 3, the test 3 > 2 refuses the row.
    if (used > string_limit_ || adding > string_limit_ - used) {
      return archive_error(ArchiveErrorKind::kValidate,
                           "metadata column '" + schema_[i].name + "' exceeds 4 GiB of string data");
    }
  }
  for (size_t i = 0; i < row.size(); ++i) add_value(columns_[i], row[i]);
  ++rows_;
  return Status::ok_status();
}

// Moves the columns out and resets the count; the schema stays, but no columns remain.
MetaTable MetaTableBuilder::finish() && {
  MetaTable table;
  table.names.reserve(schema_.size());
  table.types.reserve(schema_.size());
  for (const MetaField& f : schema_) {
    table.names.push_back(f.name);
    table.types.push_back(static_cast<uint8_t>(f.type));
  }
  table.columns = std::move(columns_);
  table.row_count = rows_;
  columns_.clear();
  rows_ = 0;
  return table;
}

MetaTableBuilder new_meta_builder(MetaSchema schema) { return MetaTableBuilder(std::move(schema)); }

Status append_meta_row(MetaTableBuilder& builder, const MetaRow& row) { return builder.append_row(row); }

MetaTable finish_meta_columns(MetaTableBuilder&& builder) { return std::move(builder).finish(); }

MetaTableBuilder meta_builder_from_loaded(MetaTable table) {
  size_t fields = table.names.size();
  // The three counts must agree before the loops below index all of them by j.
  if (table.types.size() != fields || table.columns.size() != fields) loaded_table_unchecked();
  MetaSchema schema;
  schema.reserve(fields);
  for (size_t j = 0; j < fields; ++j) {
    std::optional<MetaType> type = meta_type_from_code(table.types[j]);
    if (!type) loaded_table_unchecked();
    schema.push_back({std::move(table.names[j]), *type});
  }
  MetaTableBuilder builder(std::move(schema));
  for (size_t j = 0; j < fields; ++j) {
    MetaColumnData& column = table.columns[j];
    // Trimming comes first, so the next appended text starts right at the last row's end.
    if (column.type == MetaType::kStr) drop_data_after_last_end(column);
    // The column's tag must match the type decoded from its stored code.
    if (column.type != builder.schema_[j].type || !column.consistent(table.row_count)) loaded_table_unchecked();
    builder.columns_[j] = std::move(column);
  }
  // The row count comes from the table, so a table with no fields still keeps its rows.
  builder.rows_ = table.row_count;
  return builder;
}

bool MetaColumnData::consistent(uint64_t rows) const {
  // An array the type uses must hold exactly `rows` entries, and every other array must be empty.
  // For example, a 5-row int column needs 5 validity bytes, 5 int_values and no other values.
  auto holds = [rows](size_t n, bool used) { return used ? uint64_t{n} == rows : n == 0; };
  bool str = type == MetaType::kStr;
  if (!holds(validity.size(), true) || !holds(str_ends.size(), str) || !holds(int_values.size(), type == MetaType::kInt) ||
      !holds(float_values.size(), type == MetaType::kFloat) || !holds(bool_values.size(), type == MetaType::kBool)) {
    return false;
  }
  // A column that is not str may hold no data bytes.
  if (!str) return str_data.empty();
  if (str_data.size() > kMetaStringDataLimit) return false;
  uint32_t previous = 0;
  for (uint32_t end : str_ends) {
    // Ends must never decrease and must stay within the data. Ends {2,5} over 5 bytes pass; ends
    // {5,2} fail.
    if (end < previous || end > str_data.size()) return false;
    previous = end;
  }
  return true;
}

}  // namespace sorvane::archive
