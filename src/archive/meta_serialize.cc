/*
 * Turns an in-memory metadata table into one section buffer that the open's structural check and
 * validate_meta_table can read back. serialize_meta_table first checks that the table agrees with
 * itself. It then lays out children before parents through SectionBuilder: out-of-line name texts,
 * the archived-string array of names, the type-code bytes, each column's value and validity
 * arrays, the MetaColumn record array, and last the root. place_column and put_column work as a
 * pair: the first appends a column's arrays and returns their positions, and the second writes
 * those positions into the column's record once the record array is reserved.
 */
#include <span>
#include <string>

#include "archive/format.h"
#include "archive/meta.h"
#include "archive/meta_format.h"
#include "archive/section_builder.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// Where one column's arrays went, for its MetaColumn record.
struct PlacedColumn {
  // Position of the first array: string end offsets for str, the values for every other type.
  size_t first;
  uint64_t first_count;
  size_t data;  // str only
  uint64_t data_count;
  // Position of the validity bytes, one per row; their count is taken from the column itself when
  // the record is written.
  size_t validity;
};

// Typed arrays are copied as they lie in memory: the host is little-endian,
// as everywhere the archive writes arrays.
PlacedColumn place_column(SectionBuilder& out, const MetaColumnData& c) {
  // Zero-initialised, so data and data_count stay 0 for every non-string column; put_column reads
  // them only for str.
  PlacedColumn p{};
  switch (c.type) {
    case MetaType::kStr:
      // Each add_array pads to the element type's alignment first, so the uint32_t ends start on a
      // multiple of 4 and the int64_t or double values on a multiple of 8.
      p.first = out.add_array(std::span<const uint32_t>(c.str_ends));
      p.first_count = c.str_ends.size();
      p.data = out.add_array(std::span<const uint8_t>(c.str_data));
      p.data_count = c.str_data.size();
      break;
    case MetaType::kInt:
      p.first = out.add_array(std::span<const int64_t>(c.int_values));
      p.first_count = c.int_values.size();
      break;
    case MetaType::kFloat:
      p.first = out.add_array(std::span<const double>(c.float_values));
      p.first_count = c.float_values.size();
      break;
    case MetaType::kBool:
      p.first = out.add_array(std::span<const uint8_t>(c.bool_values));
      p.first_count = c.bool_values.size();
      break;
  }
  // Validity bytes follow the value arrays with alignment 1; put_column takes their count from
  // c.validity.size().
  p.validity = out.add_array(std::span<const uint8_t>(c.validity));
  return p;
}

// Fills the zeroed MetaColumn record at `at`: a str record takes three vectors (ends, data,
// validity), every other tag two (values, validity), the same slots MetaTableView::column reads
// back.
void put_column(SectionBuilder& out, size_t at, const MetaColumnData& c, const PlacedColumn& p) {
  out.put_u8(at + kMetaColumnTagAt, static_cast<uint8_t>(c.type));
  out.put_vector(at + kMetaColumnFirstAt, p.first, p.first_count);
  if (c.type == MetaType::kStr) {
    out.put_vector(at + kMetaColumnSecondAt, p.data, p.data_count);
    out.put_vector(at + kMetaColumnThirdAt, p.validity, c.validity.size());
  } else {
    out.put_vector(at + kMetaColumnSecondAt, p.validity, c.validity.size());
  }
}

// A table that would not pass the open's checks must never reach a file.
void require_consistent(const MetaTable& table) {
  // The names give the field count; types and columns must match it.
  size_t fields = table.names.size();
  if (table.types.size() != fields || table.columns.size() != fields) {
    invariant_failed("metadata table names, types and columns differ in count");
  }
  for (size_t j = 0; j < fields; ++j) {
    const MetaColumnData& c = table.columns[j];
    // Each column's tag must equal its field's type code and the column must agree with row_count;
    // a table with zero fields skips this loop entirely.
    if (table.types[j] != static_cast<uint8_t>(c.type) || !c.consistent(table.row_count)) {
      invariant_failed("metadata column " + std::to_string(j) + " disagrees with its table");
    }
  }
}

}  // namespace

// Every array must be placed before begin_root, since SectionBuilder refuses any addition after
// the root.
Result<std::vector<uint8_t>> serialize_meta_table(const MetaTable& table) {
  require_consistent(table);
  SectionBuilder out;
  std::vector<PlacedString> names;
  names.reserve(table.names.size());
  for (const std::string& name : table.names) {
    // Names of 16 bytes or less add nothing here and are stored inline later; a name of 2^62 bytes
    // or more returns the Serialize error.
    SV_ASSIGN_OR_RETURN(PlacedString placed, out.add_string_text(name));
    names.push_back(placed);
  }
  // The name records are reserved after all their out-of-line texts, so each out-of-line string's
  // distance points backward into bytes already written.
  size_t names_at = out.reserve(names.size() * kArchivedStringSize, kSectionAlign);
  for (size_t j = 0; j < names.size(); ++j) out.put_string(names_at + j * kArchivedStringSize, names[j]);
  // The type codes follow the names directly: the names end on a multiple of 8.
  size_t types_at = out.add_array(std::span<const uint8_t>(table.types));

  // Columns go in two passes, all arrays first and then the records, so the records form one
  // contiguous run that the root's columns vector can name.
  std::vector<PlacedColumn> placed;
  placed.reserve(table.columns.size());
  for (const MetaColumnData& c : table.columns) placed.push_back(place_column(out, c));
  size_t columns_at = out.reserve(table.columns.size() * kMetaColumnSize, kSectionAlign);
  for (size_t j = 0; j < table.columns.size(); ++j) {
    put_column(out, columns_at + j * kMetaColumnSize, table.columns[j], placed[j]);
  }

  // The root holds three vectors, names, type codes and columns, each with its element count.
  size_t root = out.begin_root(kMetaTableRootSize);
  out.put_vector(root + kMetaNamesAt, names_at, names.size());
  out.put_vector(root + kMetaTypesAt, types_at, table.types.size());
  out.put_vector(root + kMetaColumnsAt, columns_at, table.columns.size());
  return std::move(out).finish();
}

}  // namespace sorvane::archive
