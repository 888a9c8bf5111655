// The records of the flat-table scan: the requested columns, one document's
// rows as a sweep worker produces them, and the table's schema.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/arrow/schema.h"

namespace sorvane::sweep {

// One utf8 column of one record batch holds at most this many bytes: its
// offsets are signed 32-bit.
inline constexpr uint64_t kUtf8OffsetLimit = 2147483647;

struct AttrColumn {
  std::string name;  // exactly as requested
  bool is_class;     // the name is "class", ASCII case-insensitively
};

struct MetaColumnSpec {
  std::string name;      // the schema field's name
  uint64_t field_index;  // position of the field in the archive's metadata schema
  uint8_t kind;          // the field's MetaType code
};

AttrColumn new_attr_column(std::string name);
std::vector<AttrColumn> attr_columns_from_names(std::span<const std::string> names);

// One attribute column's part of a document's rows.
struct AttrPart {
  std::string values;          // the row values one after another
  std::vector<uint64_t> ends;  // per row: the length of `values` after that row
  std::vector<uint8_t> validity;  // per row: 1 when the element carries the attribute
};

struct TextPart {
  std::string bytes;           // each row's element text one after another
  std::vector<uint64_t> ends;  // per row: the length of `bytes` after that row
};

// How a document's text and attribute bytes stand up to the check of every
// row as UTF-8, in column order (text, then each attribute): the first
// column that fails and how, or kValid.
enum class RowBytes : uint8_t { kValid, kInconsistent, kInvalidUtf8 };
struct RowsCheck {
  RowBytes verdict = RowBytes::kValid;
  uint32_t column = 0;  // 0 the text, 1 + i attribute column i
};

struct ScanTableDocRows {
  std::vector<AttrPart> attrs;  // one per AttrColumn, in column order
  std::optional<TextPart> text;  // present when the text column was asked for
  uint64_t row_count = 0;
  uint64_t doc_index = 0;
  // Set by the sweep worker that made the rows, so the batching need not
  // read every byte again on its one thread; checked there when absent.
  std::optional<RowsCheck> checked;
};

// "key" utf8, then "text" utf8 when `text`, then one nullable utf8 column per
// attribute, then one nullable column per metadata field typed by its kind
// (0 utf8, 1 int64, 2 float64, 3 boolean).
arrow::SchemaPtr scan_table_schema(bool text, std::span<const AttrColumn> attrs,
                                   std::span<const MetaColumnSpec> metas);

// The Arrow type of a metadata column of kind `kind`; an unknown code is utf8.
arrow::Type meta_column_type(uint8_t kind);

}  // namespace sorvane::sweep
