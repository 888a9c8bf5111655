// Typed per-document metadata: the schema declared for an archive, one row per
// document, the columns that collect rows while an archive is written, the
// metadata table section they are stored in, and the reads made over that
// section in the memory map.
//
// Rows are kept column by column so that whole-archive readers walk each
// field as one contiguous array. Reading never fails: an absent or damaged
// cell reads as null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "common/status.h"

namespace sorvane::archive {

// ---- types, schema, values, rows ----

// The stored one-byte type code; no other code is valid.
enum class MetaType : uint8_t { kStr = 0, kInt = 1, kFloat = 2, kBool = 3 };
inline constexpr uint8_t kMaxMetaTypeCode = 3;

// "str", "int", "float", "bool": the names shown in messages.
std::string_view meta_type_name(MetaType type);
// The type of a stored code, or nothing for a code above 3.
std::optional<MetaType> meta_type_from_code(uint8_t code);

struct MetaField {
  std::string name;
  MetaType type = MetaType::kStr;

  bool operator==(const MetaField&) const = default;
};

// The fields in declaration order. Names and their number are not checked
// here; the Python layer refuses empty schemas and colliding names.
using MetaSchema = std::vector<MetaField>;

// One typed value; the alternative's index is its MetaType code. The text is
// borrowed: from the caller while a row is being added (appending copies it
// into the column), from the memory map for a value read back.
using MetaValue = std::variant<std::string_view, int64_t, double, bool>;

inline MetaType meta_value_type(const MetaValue& v) { return static_cast<MetaType>(v.index()); }

// One optional value per schema field, in schema order; nothing is null.
using MetaRow = std::vector<std::optional<MetaValue>>;

// A row of `field_count` nulls (a document added without metadata to an
// archive that has a schema).
MetaRow null_meta_row(size_t field_count);

// Accepts the row or gives Validate: "metadata row has {} values, schema has
// {} fields", then per field in order "metadata field '{}' is {}, got {}".
Status check_meta_row(const MetaSchema& schema, const MetaRow& row);

// ---- columns and the finished table (owned, in memory) ----

// A str column holds its data below 2^32 bytes: its end offsets are 32-bit.
inline constexpr uint64_t kMetaStringDataLimit = 4'294'967'295;

// One field's column. `type` decides which arrays are used: str uses
// str_ends (end of each row's text, no leading 0) and str_data; int, float and
// bool use int_values, float_values or bool_values (1 true, 0 false). Every
// row has a validity byte (1 present, 0 null) and a value slot (0, or for str
// an end equal to the previous one).
struct MetaColumnData {
  MetaType type = MetaType::kStr;
  std::vector<uint32_t> str_ends;
  std::vector<uint8_t> str_data;
  std::vector<int64_t> int_values;
  std::vector<double> float_values;
  std::vector<uint8_t> bool_values;
  std::vector<uint8_t> validity;

  uint64_t row_count() const { return validity.size(); }
  // Exactly `rows` rows: validity and the type's value array of that length,
  // the other arrays empty; for str, ends in order within data below 4 GiB.
  bool consistent(uint64_t rows) const;
  bool operator==(const MetaColumnData&) const = default;
};

// The finished table, in field order. `types` holds the codes as stored (a
// table loaded from a file may hold any byte there).
struct MetaTable {
  std::vector<std::string> names;
  std::vector<uint8_t> types;
  std::vector<MetaColumnData> columns;
  // Kept beside the columns so a table without fields still knows how many
  // documents it describes; the writer compares it with its document count.
  uint64_t row_count = 0;

  bool operator==(const MetaTable&) const = default;
};

// ---- building ----

// The schema and one column per field, all of equal length; a row is added to
// every column at once. Used by one thread at a time.
class MetaTableBuilder {
 public:
  // One empty column per field, of the field's type (new_meta_builder).
  explicit MetaTableBuilder(MetaSchema schema);

  const MetaSchema& schema() const { return schema_; }
  uint64_t row_count() const { return rows_; }

  // Checks the whole row (check_meta_row's texts, then Validate "metadata
  // column '{}' exceeds 4 GiB of string data"), then adds it to every column;
  // a refused row leaves the builder unchanged.
  Status append_row(const MetaRow& row);

  // The table, the builder's columns moved into it (finish_meta_columns).
  MetaTable finish() &&;

  // Lowers the string data limit so tests can reach it without 4 GiB.
  void set_string_data_limit_for_testing(uint64_t limit) { string_limit_ = limit; }

 private:
  friend MetaTableBuilder meta_builder_from_loaded(MetaTable table);

  MetaSchema schema_;
  std::vector<MetaColumnData> columns_;
  uint64_t rows_ = 0;
  uint64_t string_limit_ = kMetaStringDataLimit;
};

MetaTableBuilder new_meta_builder(MetaSchema schema);
Status append_meta_row(MetaTableBuilder& builder, const MetaRow& row);
MetaTable finish_meta_columns(MetaTableBuilder&& builder);

// The builder for an in-place append, holding every loaded row. A type code
// above 3, a column whose tag differs from its field's type, or columns that
// disagree with the table's counts, are a broken invariant (InvariantError
// "validated on build/read"): load_meta_table never returns such a table.
// str data after a column's last end is dropped, so new text starts where
// the last row's ended.
MetaTableBuilder meta_builder_from_loaded(MetaTable table);

// The section's bytes; Serialize for a name of 2^62 bytes or more. A table
// whose columns disagree with its counts is a broken invariant.
Result<std::vector<uint8_t>> serialize_meta_table(const MetaTable& table);

// ---- reading a section in place ----

// One stored column (a 56-byte record of the columns array), its arrays
// located once so that each cell read is constant time.
class MetaColumnView {
 public:
  // The stored tag (0..3), which decides the kind of the values read.
  uint8_t tag() const { return tag_; }
  // Rows as the count of the first vector (end offsets or values).
  uint64_t row_count() const { return first_count_; }
  uint64_t validity_count() const { return validity_.size(); }
  // The data length of a str column (0 for the others).
  uint64_t data_length() const { return data_.size(); }
  // End offset `r` of a str column; r must be below row_count().
  uint32_t str_end(uint64_t r) const;
  // The stored arrays as raw little-endian bytes: the first array (end
  // offsets, or values of 8 or 1 bytes each), the data (str only) and the
  // validity bytes.
  std::span<const uint8_t> first_bytes() const { return first_; }
  std::span<const uint8_t> data_bytes() const { return data_; }
  std::span<const uint8_t> validity_bytes() const { return validity_; }

 private:
  friend class MetaTableView;
  friend std::optional<MetaValue> meta_cell(const MetaColumnView& column, uint64_t row);

  uint8_t tag_ = 0;
  uint64_t first_count_ = 0;
  std::span<const uint8_t> first_;  // end offsets (4 bytes each) or values (8 or 1 bytes each)
  std::span<const uint8_t> data_;   // str only
  std::span<const uint8_t> validity_;
};

// A metadata table section that passed the structural check, read in place.
// The section must sit at an 8-aligned address; views keep pointing into it.
class MetaTableView {
 public:
  // Nothing when the section fails the structural check (report it with
  // kStructuralFailureText).
  static std::optional<MetaTableView> check(std::span<const uint8_t> section);

  uint64_t name_count() const { return name_count_; }
  uint64_t type_count() const { return type_count_; }
  uint64_t column_count() const { return column_count_; }

  // Field j's name as stored; j must be below name_count().
  std::string_view name(uint64_t j) const;
  // Field j's type code as stored; j must be below type_count().
  uint8_t type_code(uint64_t j) const;
  // Field j's column; j must be below column_count().
  MetaColumnView column(uint64_t j) const;

  // The schema, names copied; nothing when the counts differ or a code is
  // above 3 (which validate_meta_table refuses).
  std::optional<MetaSchema> schema() const;

 private:
  std::span<const uint8_t> bytes_;
  size_t names_ = 0;
  size_t types_ = 0;
  size_t columns_ = 0;
  uint64_t name_count_ = 0;
  uint64_t type_count_ = 0;
  uint64_t column_count_ = 0;
};

// The table rules run when an archive is opened, after the structural check,
// with the archive's document count; Validate with the rule's text, the first
// failure deciding.
Status validate_meta_table(const MetaTableView& table, uint64_t doc_count);

// The position of the first field whose name equals `name` byte for byte.
std::optional<size_t> meta_field_index(const MetaSchema& schema, std::string_view name);

// The value of row `row`: null unless its validity byte is 1; a str cell whose
// bytes are not valid UTF-8 (or whose offsets are damaged) is null too. The
// column's tag decides the value's kind. Never fails.
std::optional<MetaValue> meta_cell(const MetaColumnView& column, uint64_t row);

// ---- loading for an in-place append ----

// The owned table of a section read from the file into a buffer aligned to 8:
// Deserialize with kStructuralFailureText when the structural check fails,
// then the rules of validate_meta_table with `doc_count` (Validate, the same
// texts), so an archive that opens can be appended to and one that does not is
// refused before anything is written. row_count is `doc_count`, which is how a
// table without fields keeps its rows.
Result<MetaTable> load_meta_table(std::span<const uint8_t> section, uint64_t doc_count);

}  // namespace sorvane::archive
