#include <bit>
#include <string>

#include "archive/errors.h"
#include "archive/meta.h"
#include "archive/structural_check.h"
#include "common/le_bytes.h"

namespace sorvane::archive {
namespace {

// Every stored byte is kept, validity bytes other than 0 and 1 and the value
// slots under nulls included, so the appended table says what the old one did.
MetaColumnData copy_column(const MetaColumnView& view) {
  MetaColumnData c;
  c.type = static_cast<MetaType>(view.tag());
  size_t rows = static_cast<size_t>(view.row_count());
  const uint8_t* first = view.first_bytes().data();
  switch (c.type) {
    case MetaType::kStr:
      c.str_ends.resize(rows);
      for (size_t r = 0; r < rows; ++r) c.str_ends[r] = load_u32(first + r * 4);
      c.str_data.assign(view.data_bytes().begin(), view.data_bytes().end());
      break;
    case MetaType::kInt:
      c.int_values.resize(rows);
      for (size_t r = 0; r < rows; ++r) c.int_values[r] = load_i64(first + r * 8);
      break;
    case MetaType::kFloat:
      c.float_values.resize(rows);
      for (size_t r = 0; r < rows; ++r) c.float_values[r] = std::bit_cast<double>(load_u64(first + r * 8));
      break;
    case MetaType::kBool:
      c.bool_values.assign(view.first_bytes().begin(), view.first_bytes().end());
      break;
  }
  c.validity.assign(view.validity_bytes().begin(), view.validity_bytes().end());
  return c;
}

}  // namespace

Result<MetaTable> load_meta_table(std::span<const uint8_t> section, uint64_t doc_count) {
  std::optional<MetaTableView> view = MetaTableView::check(section);
  if (!view) return archive_error(ArchiveErrorKind::kDeserialize, std::string(kStructuralFailureText));
  // The same rules as the open: an append must not build on a table the next
  // open would refuse, nor lose the row count of a table without fields.
  SV_TRY(validate_meta_table(*view, doc_count));
  MetaTable table;
  size_t fields = static_cast<size_t>(view->name_count());
  table.names.reserve(fields);
  table.types.reserve(fields);
  table.columns.reserve(fields);
  for (size_t j = 0; j < fields; ++j) {
    table.names.emplace_back(view->name(j));
    table.types.push_back(view->type_code(j));
    table.columns.push_back(copy_column(view->column(j)));
  }
  table.row_count = doc_count;
  return table;
}

}  // namespace sorvane::archive
