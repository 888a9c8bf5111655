#include "sweep/scan_table_rows_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::sweep {
namespace {

// The check of a column's rows, whose common case looks at the bytes as a
// whole: it must find exactly what a row-by-row check finds.
TEST(RowsCheck, EachRowOnItsOwn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint64_t> ends;
    RowBytes verdict;
  };
  const Case cases[] = {
      {"ascii", "abcdef", {2, 2, 6}, RowBytes::kValid},
      {"characters whole in their rows", "\xC3\xA9\xE2\x82\xAC!", {2, 5, 6}, RowBytes::kValid},
      {"no rows, no bytes", "", {}, RowBytes::kValid},
      {"a character split between rows", "\xC3\xA9", {1, 2}, RowBytes::kInvalidUtf8},
      {"a three-byte character split", "a\xE2\x82\xAC", {3, 4}, RowBytes::kInvalidUtf8},
      {"a bad byte", "ab\xFF", {1, 3}, RowBytes::kInvalidUtf8},
      {"a surrogate", "\xED\xA0\x80", {3}, RowBytes::kInvalidUtf8},
      {"an end past the bytes", "abc", {1, 4}, RowBytes::kInconsistent},
      {"falling ends", "abc", {2, 1, 3}, RowBytes::kInconsistent},
      {"bytes past the last end", "abc", {2}, RowBytes::kInconsistent},
      {"bytes without rows", "abc", {}, RowBytes::kInconsistent},
      // Row order decides: the bad character comes before the bad end.
      {"bad row before a bad end", "\xFF" "bc", {1, 9}, RowBytes::kInvalidUtf8},
      {"bad end before a bad row", "a\xFF", {3, 2}, RowBytes::kInconsistent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_row_bytes(c.bytes, c.ends), c.verdict);
  }
}

// The first failing column decides, the text before the attributes.
TEST(RowsCheck, FirstFailingColumnOfADocument) {
  auto rows_with = [](std::string text, std::vector<std::string> attrs) {
    ScanTableDocRows rows;
    rows.row_count = 1;
    rows.text.emplace();
    rows.text->bytes = text;
    rows.text->ends = {text.size()};
    for (const std::string& value : attrs) rows.attrs.push_back({value, {value.size()}, {1}});
    return rows;
  };
  struct Case {
    const char* name;
    ScanTableDocRows rows;
    RowBytes verdict;
    uint32_t column;
  };
  const Case cases[] = {
      {"all valid", rows_with("t", {"a", "b"}), RowBytes::kValid, 0},
      {"text", rows_with("\xFF", {"\xFF", "b"}), RowBytes::kInvalidUtf8, 0},
      {"second attribute", rows_with("t", {"a", "\xC3"}), RowBytes::kInvalidUtf8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RowsCheck check = check_doc_rows(c.rows);
    EXPECT_EQ(check.verdict, c.verdict);
    if (c.verdict != RowBytes::kValid) {
      EXPECT_EQ(check.column, c.column);
    }
  }
}

}  // namespace
}  // namespace sorvane::sweep
