#include "sweep/scan_table_rows_check.h"

#include "unicode/utf8.h"

namespace sorvane::sweep {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The common case in one pass over the bytes: the ends rise to the end of the
// bytes, the bytes are UTF-8 as a whole and no row ends inside a character;
// then every row is UTF-8 on its own. Anything else takes the row-by-row
// check, which finds the first fault.
bool rows_valid_at_once(std::string_view bytes, std::span<const uint64_t> ends) {
  uint64_t start = 0;
  for (uint64_t end : ends) {
    if (end < start || end > bytes.size()) return false;
    if (end < bytes.size() && is_continuation_byte(bytes[end])) return false;
    start = end;
  }
  return start == bytes.size() && unicode::is_valid_utf8(bytes);
}

}  // namespace

RowBytes check_row_bytes(std::string_view bytes, std::span<const uint64_t> ends) {
  if (rows_valid_at_once(bytes, ends)) return RowBytes::kValid;
  uint64_t start = 0;
  for (uint64_t end : ends) {
    if (end < start || end > bytes.size()) return RowBytes::kInconsistent;
    if (!unicode::is_valid_utf8(bytes.substr(start, end - start))) return RowBytes::kInvalidUtf8;
    start = end;
  }
  return start == bytes.size() ? RowBytes::kValid : RowBytes::kInconsistent;
}

RowsCheck check_doc_rows(const ScanTableDocRows& rows) {
  if (rows.text) {
    RowBytes verdict = check_row_bytes(rows.text->bytes, rows.text->ends);
    if (verdict != RowBytes::kValid) return {verdict, 0};
  }
  for (size_t i = 0; i < rows.attrs.size(); ++i) {
    RowBytes verdict = check_row_bytes(rows.attrs[i].values, rows.attrs[i].ends);
    if (verdict != RowBytes::kValid) return {verdict, static_cast<uint32_t>(i + 1)};
  }
  return {};
}

}  // namespace sorvane::sweep
