// The metadata table section: its exact layout, build -> serialise -> check ->
// read round trips, cells that read as null, and the loader an append uses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/meta.h"
#include "archive/structural_check.h"
#include "common/invariant.h"
#include "meta_test_sections.h"

namespace sorvane::archive {
namespace {

using namespace meta_test;

const MetaSchema kSchema = {{"s", MetaType::kStr},
                            {"n", MetaType::kInt},
                            {"a float field with a long name", MetaType::kFloat},
                            {"b", MetaType::kBool}};

std::vector<MetaRow> sample_rows() {
  return {
      {std::string_view("a"), int64_t{-3}, 0.5, true},
      null_meta_row(4),
      {std::string_view("bc"), std::numeric_limits<int64_t>::min(), -std::numeric_limits<double>::infinity(), false},
      {std::string_view(""), std::numeric_limits<int64_t>::max(), 1e300, std::nullopt},
      {std::string_view("caf\xC3\xA9"), std::nullopt, std::nullopt, true},
  };
}

// A cell as "null" or the value's text, so whole columns compare at once.
std::string cell_text(const std::optional<MetaValue>& v) {
  if (!v) return "null";
  switch (meta_value_type(*v)) {
    case MetaType::kStr:
      return "s:" + std::string(std::get<std::string_view>(*v));
    case MetaType::kInt:
      return "i:" + std::to_string(std::get<int64_t>(*v));
    case MetaType::kFloat:
      return "f:" + std::to_string(std::get<double>(*v));
    case MetaType::kBool:
      return std::get<bool>(*v) ? "b:true" : "b:false";
  }
  return "?";
}

std::vector<std::string> column_cells(const Bytes& section, size_t field, uint64_t rows) {
  std::optional<MetaTableView> view = MetaTableView::check(section);
  EXPECT_TRUE(view.has_value());
  std::vector<std::string> out;
  if (!view) return out;
  MetaColumnView column = view->column(field);
  for (uint64_t r = 0; r < rows; ++r) out.push_back(cell_text(meta_cell(column, r)));
  return out;
}

std::vector<std::string> row_cells(const MetaRow& row) {
  std::vector<std::string> out;
  for (const std::optional<MetaValue>& v : row) out.push_back(cell_text(v));
  return out;
}

// Every cell of `section` equals the rows given, field by field.
void expect_cells(const Bytes& section, const std::vector<MetaRow>& rows) {
  std::optional<MetaTableView> view = MetaTableView::check(section);
  ASSERT_TRUE(view.has_value());
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::string> read;
    for (uint64_t j = 0; j < view->column_count(); ++j) read.push_back(cell_text(meta_cell(view->column(j), r)));
    EXPECT_EQ(read, row_cells(rows[r])) << "row " << r;
  }
}

TEST(MetaTable, ExactLayout) {
  Bytes s = build_section({{"s", MetaType::kStr}, {"n", MetaType::kInt}},
                          {{std::string_view("ab"), int64_t{5}}, null_meta_row(2)});
  // names 0..32, types 32..34, str ends 36..44, data 44..46, validity 46..48,
  // int values 48..64, validity 64..66, padding, columns 72..184, root 184.
  ASSERT_EQ(s.size(), 232u);
  auto vec = [&s](size_t field) { return std::make_pair(load_i64(s.data() + field), load_u64(s.data() + field + 8)); };
  using P = std::pair<int64_t, uint64_t>;
  EXPECT_EQ(vec(184), P(-184, 2));  // names
  EXPECT_EQ(vec(200), P(32 - 200, 2));  // types
  EXPECT_EQ(vec(216), P(72 - 216, 2));  // columns
  EXPECT_EQ(s[32], 0);
  EXPECT_EQ(s[33], 1);
  // Column 0, tag 0: end offsets, data, validity.
  EXPECT_EQ(s[72], 0);
  EXPECT_EQ(vec(80), P(36 - 80, 2));
  EXPECT_EQ(vec(96), P(44 - 96, 2));
  EXPECT_EQ(vec(112), P(46 - 112, 2));
  EXPECT_EQ(load_u32(s.data() + 36), 2u);
  EXPECT_EQ(load_u32(s.data() + 40), 2u);
  EXPECT_EQ(std::string(s.begin() + 44, s.begin() + 46), "ab");
  EXPECT_EQ(s[46], 1);
  EXPECT_EQ(s[47], 0);
  // Column 1, tag 1: values, validity, zero.
  EXPECT_EQ(s[128], 1);
  EXPECT_EQ(vec(136), P(48 - 136, 2));
  EXPECT_EQ(vec(152), P(64 - 152, 2));
  EXPECT_EQ(vec(168), P(0, 0));
  EXPECT_EQ(load_i64(s.data() + 48), 5);
  EXPECT_EQ(load_i64(s.data() + 56), 0);
  // Names are inline archived strings.
  EXPECT_EQ(s[0], 's');
  EXPECT_EQ(s[1], 0xFF);
  EXPECT_EQ(s[16], 'n');
  EXPECT_EQ(validate_text(s, 2), "");
}

TEST(MetaTable, StrColumnOfThreeRows) {
  Bytes s = build_section({{"s", MetaType::kStr}},
                          {{std::string_view("a")}, {std::nullopt}, {std::string_view("bc")}});
  size_t col = column_record(s, 0);
  size_t ends = array_at(s, col + kMetaColumnFirstAt);
  EXPECT_EQ(load_u32(s.data() + ends), 1u);
  EXPECT_EQ(load_u32(s.data() + ends + 4), 1u);
  EXPECT_EQ(load_u32(s.data() + ends + 8), 3u);
  size_t data = array_at(s, col + kMetaColumnSecondAt);
  EXPECT_EQ(std::string(s.begin() + data, s.begin() + data + 3), "abc");
  size_t validity = array_at(s, col + kMetaColumnThirdAt);
  EXPECT_EQ(Bytes(s.begin() + validity, s.begin() + validity + 3), (Bytes{1, 0, 1}));
  EXPECT_EQ(column_cells(s, 0, 3), (std::vector<std::string>{"s:a", "null", "s:bc"}));
}

TEST(MetaTable, RoundTripAllTypesWithNulls) {
  std::vector<MetaRow> rows = sample_rows();
  Bytes s = build_section(kSchema, rows);
  ASSERT_EQ(s.size() % 8, 0u);
  EXPECT_EQ(validate_text(s, rows.size()), "");
  std::optional<MetaTableView> view = MetaTableView::check(s);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->schema(), std::optional<MetaSchema>(kSchema));
  EXPECT_EQ(view->name(2), "a float field with a long name");
  expect_cells(s, rows);
  // Past the last row every cell is null.
  for (uint64_t j = 0; j < 4; ++j) EXPECT_FALSE(meta_cell(view->column(j), rows.size()).has_value());
  // Float bits come back exactly, NaN included.
  Bytes nan = build_section({{"f", MetaType::kFloat}}, {{std::numeric_limits<double>::quiet_NaN()}, {-0.0}});
  std::optional<MetaTableView> nv = MetaTableView::check(nan);
  ASSERT_TRUE(nv.has_value());
  EXPECT_TRUE(std::isnan(std::get<double>(*meta_cell(nv->column(0), 0))));
  EXPECT_TRUE(std::signbit(std::get<double>(*meta_cell(nv->column(0), 1))));
}

TEST(MetaTable, DamagedCellsReadAsNull) {
  Bytes s = build_section({{"s", MetaType::kStr}, {"n", MetaType::kInt}},
                          {{std::string_view("ok"), int64_t{1}}, {std::string_view("\xC3\xA9"), int64_t{2}}});
  size_t s_col = column_record(s, 0);
  size_t n_col = column_record(s, 1);
  // The second text's continuation byte becomes another lead byte: C3 C3.
  size_t data = array_at(s, s_col + kMetaColumnSecondAt);
  s[data + 3] = 0xC3;
  // Validity byte 2 is not 1: null, although the value is there.
  s[array_at(s, n_col + kMetaColumnSecondAt)] = 2;
  EXPECT_EQ(validate_text(s, 2), "");
  EXPECT_EQ(column_cells(s, 0, 2), (std::vector<std::string>{"s:ok", "null"}));
  EXPECT_EQ(column_cells(s, 1, 2), (std::vector<std::string>{"null", "i:2"}));
}

TEST(MetaTable, ColumnTagDecidesTheValuesKind) {
  Bytes s = build_section({{"n", MetaType::kInt}}, {{int64_t{7}}});
  s[array_at(s, root_of(s) + kMetaTypesAt)] = 0;  // declared str, stored as an int column
  // The open refuses such a table; a cell read without that check has the tag's kind.
  EXPECT_EQ(validate_text(s, 1), "metadata column 'n' holds int values, its field is str");
  EXPECT_EQ(column_cells(s, 0, 1), (std::vector<std::string>{"i:7"}));
  EXPECT_EQ(MetaTableView::check(s)->schema(), std::optional<MetaSchema>(MetaSchema{{"n", MetaType::kStr}}));
}

TEST(MetaTable, LoaderRoundTrip) {
  std::vector<MetaRow> rows = sample_rows();
  MetaTableBuilder builder = new_meta_builder(kSchema);
  for (const MetaRow& row : rows) ASSERT_TRUE(append_meta_row(builder, row).ok());
  MetaTable original = finish_meta_columns(std::move(builder));
  Bytes s = serialize_meta_table(original).value();

  Result<MetaTable> loaded = load_meta_table(s, rows.size());
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(*loaded, original);

  // The old rows go back into a builder, new ones follow, and the result
  // reads back as all of them.
  MetaTableBuilder appender = meta_builder_from_loaded(std::move(loaded).value());
  EXPECT_EQ(appender.schema(), kSchema);
  EXPECT_EQ(appender.row_count(), rows.size());
  std::vector<MetaRow> more = {{std::string_view("new"), int64_t{1}, 2.0, false}, null_meta_row(4)};
  for (const MetaRow& row : more) {
    ASSERT_TRUE(append_meta_row(appender, row).ok());
    rows.push_back(row);
  }
  Bytes again = serialize_meta_table(finish_meta_columns(std::move(appender))).value();
  EXPECT_EQ(validate_text(again, rows.size()), "");
  expect_cells(again, rows);
}

TEST(MetaTable, LoaderKeepsStoredBytesAndDropsTrailingData) {
  Bytes s = build_section({{"s", MetaType::kStr}, {"n", MetaType::kInt}},
                          {{std::string_view("abc"), int64_t{1}}, {std::string_view("d"), int64_t{2}}});
  // Ends 1, 2 over "abcd": "cd" lies after the last end and belongs to no row.
  size_t ends = array_at(s, column_record(s, 0) + kMetaColumnFirstAt);
  store_u32(s.data() + ends, 1);
  store_u32(s.data() + ends + 4, 2);
  s[array_at(s, column_record(s, 1) + kMetaColumnSecondAt)] = 7;  // an odd validity byte
  ASSERT_EQ(validate_text(s, 2), "");
  Result<MetaTable> loaded = load_meta_table(s, 2);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->columns[1].validity, (Bytes{7, 1}));
  MetaTableBuilder appender = meta_builder_from_loaded(std::move(loaded).value());
  ASSERT_TRUE(append_meta_row(appender, {std::string_view("xy"), int64_t{3}}).ok());
  Bytes again = serialize_meta_table(finish_meta_columns(std::move(appender))).value();
  EXPECT_EQ(column_cells(again, 0, 3), (std::vector<std::string>{"s:a", "s:b", "s:xy"}));
  EXPECT_EQ(column_cells(again, 1, 3), (std::vector<std::string>{"null", "i:2", "i:3"}));
}

TEST(MetaTable, LoaderRefusesAMistaggedColumn) {
  Bytes s = build_section({{"n", MetaType::kInt}}, {{int64_t{7}}, {int64_t{8}}});
  s[array_at(s, root_of(s) + kMetaTypesAt)] = 3;  // declared bool, stored as int
  // Carried over, the stored values would be rewritten as nulls.
  Result<MetaTable> loaded = load_meta_table(s, 2);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(archive_error_of(loaded.status())->kind(), ArchiveErrorKind::kValidate);
  EXPECT_EQ(payload_of(loaded.status()), "metadata column 'n' holds int values, its field is bool");
  // A table that bypassed the load is a broken invariant.
  Result<MetaTable> intact = load_meta_table(build_section({{"n", MetaType::kInt}}, {{int64_t{7}}}), 1);
  ASSERT_TRUE(intact.ok());
  intact->types[0] = 3;
  EXPECT_THROW(meta_builder_from_loaded(std::move(intact).value()), InvariantError);
}

TEST(MetaTable, LoaderRefusals) {
  Bytes s = build_section({{"n", MetaType::kInt}}, {{int64_t{7}}});
  // The open's rules apply: a table the next open would refuse is refused.
  Result<MetaTable> wrong_rows = load_meta_table(s, 2);
  ASSERT_FALSE(wrong_rows.ok());
  EXPECT_EQ(archive_error_of(wrong_rows.status())->kind(), ArchiveErrorKind::kValidate);
  EXPECT_EQ(payload_of(wrong_rows.status()), "metadata column 'n' has 1 rows, archive has 2 documents");
  // A structural failure is Deserialize with the one structural text.
  Bytes broken = s;
  broken[column_record(broken, 0)] = 9;
  Result<MetaTable> structural = load_meta_table(broken, 1);
  ASSERT_FALSE(structural.ok());
  EXPECT_EQ(archive_error_of(structural.status())->kind(), ArchiveErrorKind::kDeserialize);
  EXPECT_EQ(payload_of(structural.status()), kStructuralFailureText);
}

TEST(MetaTable, BuilderFromAnUncheckedTableIsABrokenInvariant) {
  MetaTable good = finish_meta_columns(new_meta_builder({{"n", MetaType::kInt}}));
  MetaTable bad_code = good;
  bad_code.types[0] = 4;
  MetaTable short_column = good;
  short_column.row_count = 1;
  MetaTable no_types = good;
  no_types.types.clear();
  for (const MetaTable& t : {bad_code, short_column, no_types}) {
    try {
      meta_builder_from_loaded(t);
      ADD_FAILURE() << "accepted";
    } catch (const InvariantError& e) {
      EXPECT_STREQ(e.what(), "validated on build/read");
    }
  }
  EXPECT_THROW((void)serialize_meta_table(short_column), InvariantError);
}

// A table without fields has no column to count its rows in; the builder,
// the finished table and the loader keep the count themselves, so such an
// archive can be appended to.
TEST(MetaTable, ZeroFieldTableKeepsItsRowCount) {
  MetaTableBuilder builder = new_meta_builder({});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(append_meta_row(builder, null_meta_row(0)).ok());
  EXPECT_EQ(payload_of(append_meta_row(builder, null_meta_row(1))), "metadata row has 1 values, schema has 0 fields");
  MetaTable table = finish_meta_columns(std::move(builder));
  EXPECT_EQ(table.row_count, 3u);
  Bytes s = serialize_meta_table(table).value();
  EXPECT_EQ(s.size(), kMetaTableRootSize);  // three empty vectors, nothing else
  // Accepted for any document count; the schema is empty, not absent.
  for (uint64_t n : {0, 3, 1000}) EXPECT_EQ(validate_text(s, n), "") << n;
  EXPECT_EQ(MetaTableView::check(s)->schema(), std::optional<MetaSchema>(MetaSchema{}));

  Result<MetaTable> loaded = load_meta_table(s, 3);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->row_count, 3u);
  MetaTableBuilder appender = meta_builder_from_loaded(std::move(loaded).value());
  EXPECT_EQ(appender.row_count(), 3u);
  ASSERT_TRUE(append_meta_row(appender, null_meta_row(0)).ok());
  EXPECT_EQ(finish_meta_columns(std::move(appender)).row_count, 4u);
}

}  // namespace
}  // namespace sorvane::archive
