/*
 * Reads a metadata table section in place, without copying it. MetaTableView::check finds the root
 * and records the offset and count of the names, type codes and column records. name, type_code
 * and column then index into those arrays, and column resolves one record's value, data and
 * validity arrays into byte spans. meta_cell turns one row of such a column into a value or null.
 * An out-of-range index given to an accessor ends in invariant_failed rather than a read, while
 * damaged cell contents read as null.
 */
#include <bit>
#include <string>

#include "archive/format.h"
#include "archive/meta.h"
#include "archive/meta_format.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "common/invariant.h"
#include "common/le_bytes.h"
#include "unicode/utf8.h"

namespace sorvane::archive {
namespace {

// The bytes of the array named by the vector at `field`; the structural check
// has placed it inside `bytes`, and checked_array_at proves it again.
std::span<const uint8_t> array_bytes(std::span<const uint8_t> bytes, size_t field, size_t element_size,
                                     uint64_t* count) {
  // Ends in invariant_failed when the vector's range leaves `bytes`, so the subspan below always
  // stays inside it.
  ArrayAt a = checked_array_at(bytes, field, element_size);
  *count = a.count;
  return bytes.subspan(a.offset, static_cast<size_t>(a.count) * element_size);
}

[[noreturn]] void missing(const char* what, uint64_t j) {
  invariant_failed(std::string("metadata ") + what + " " + std::to_string(j) + " does not exist");
}

}  // namespace

uint32_t MetaColumnView::str_end(uint64_t r) const {
  // The end offsets exist only in str columns, one uint32 per row, loaded little-endian 4 bytes
  // apart.
  if (tag_ != kMetaTagStr || r >= first_count_) missing("string end offset", r);
  return load_u32(first_.data() + r * 4);
}

std::optional<MetaTableView> MetaTableView::check(std::span<const uint8_t> section) {
  std::optional<size_t> root = checked_root(section, RootType::kMetaTable);
  if (!root) return std::nullopt;
  MetaTableView v;
  v.bytes_ = section;
  // Each call proves only that its own array lies in the section; the three counts are compared
  // later by validate_meta_table or schema, not here.
  ArrayAt names = checked_array_at(section, *root + kMetaNamesAt, kArchivedStringSize);
  ArrayAt types = checked_array_at(section, *root + kMetaTypesAt, 1);
  ArrayAt columns = checked_array_at(section, *root + kMetaColumnsAt, kMetaColumnSize);
  v.names_ = names.offset;
  v.name_count_ = names.count;
  v.types_ = types.offset;
  v.type_count_ = types.count;
  v.columns_ = columns.offset;
  v.column_count_ = columns.count;
  return v;
}

std::string_view MetaTableView::name(uint64_t j) const {
  if (j >= name_count_) missing("name", j);
  return checked_string_at(bytes_, names_ + static_cast<size_t>(j) * kArchivedStringSize);
}

uint8_t MetaTableView::type_code(uint64_t j) const {
  if (j >= type_count_) missing("type code", j);
  return bytes_[types_ + static_cast<size_t>(j)];
}

MetaColumnView MetaTableView::column(uint64_t j) const {
  if (j >= column_count_) missing("column", j);
  size_t at = columns_ + static_cast<size_t>(j) * kMetaColumnSize;
  MetaColumnView c;
  c.tag_ = bytes_[at + kMetaColumnTagAt];
  // The tag indexes kMetaFirstArrayLayouts just below, so a tag above kMetaMaxTag must stop here.
  if (c.tag_ > kMetaMaxTag) invariant_failed("metadata column " + std::to_string(j) + " has an unchecked tag");
  c.first_ = array_bytes(bytes_, at + kMetaColumnFirstAt, kMetaFirstArrayLayouts[c.tag_].element_size,
                         &c.first_count_);
  // Data and validity are byte arrays whose spans already carry their lengths, so their counts are
  // discarded.
  uint64_t unused;
  if (c.tag_ == kMetaTagStr) {
    c.data_ = array_bytes(bytes_, at + kMetaColumnSecondAt, 1, &unused);
    c.validity_ = array_bytes(bytes_, at + kMetaColumnThirdAt, 1, &unused);
  } else {
    c.validity_ = array_bytes(bytes_, at + kMetaColumnSecondAt, 1, &unused);
  }
  return c;
}

std::optional<MetaSchema> MetaTableView::schema() const {
  // Unlike check, schema requires one type code per name and returns nullopt for an unknown code
  // instead of failing.
  if (name_count_ != type_count_) return std::nullopt;
  MetaSchema schema;
  schema.reserve(static_cast<size_t>(name_count_));
  for (uint64_t j = 0; j < name_count_; ++j) {
    std::optional<MetaType> type = meta_type_from_code(type_code(j));
    if (!type) return std::nullopt;
    schema.push_back({std::string(name(j)), *type});
  }
  return schema;
}

std::optional<MetaValue> meta_cell(const MetaColumnView& column, uint64_t row) {
  // Only a validity byte of exactly 1 means present; 0, 2 or any other byte reads as null.
  if (row >= column.validity_.size() || column.validity_[row] != 1) return std::nullopt;
  // A table that skipped validation may have fewer values than validity
  // bytes; such a cell is damaged and reads as null like any other.
  if (row >= column.first_count_) return std::nullopt;
  const uint8_t* first = column.first_.data();
  switch (column.tag_) {
    case kMetaTagInt:
      return MetaValue(load_i64(first + row * 8));
    case kMetaTagFloat:
      return MetaValue(std::bit_cast<double>(load_u64(first + row * 8)));
    case kMetaTagBool:
      return MetaValue(first[row] != 0);
    default:
      break;
  }
  // Row r's text runs from the previous end offset (0 for row 0) to its own; ends {3, 3, 8} give
  // row 1 the empty range [3,3) and row 2 the bytes [3,8).
  uint64_t start = row == 0 ? 0 : load_u32(first + (row - 1) * 4);
  uint64_t end = load_u32(first + row * 4);
  // Checked again for each cell, so a table that skipped validation cannot slice outside the data
  // array.
  if (start > end || end > column.data_.size()) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(column.data_.data()) + start, static_cast<size_t>(end - start));
  // Text that is not valid UTF-8 counts as a damaged cell and reads as null.
  if (!unicode::is_valid_utf8(text)) return std::nullopt;
  return MetaValue(text);
}

}  // namespace sorvane::archive
