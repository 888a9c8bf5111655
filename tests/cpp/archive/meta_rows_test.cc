// Metadata types, row checks and the column builder: the texts of every
// refusal, and that a refused row leaves the builder as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/meta.h"
#include "meta_test_sections.h"

namespace sorvane::archive {
namespace {

using meta_test::payload_of;

const MetaSchema kSchema = {{"s", MetaType::kStr}, {"n", MetaType::kInt}, {"f", MetaType::kFloat}, {"b", MetaType::kBool}};

TEST(MetaTypes, CodesAndNames) {
  struct Case {
    uint8_t code;
    const char* name;
  };
  for (Case c : {Case{0, "str"}, Case{1, "int"}, Case{2, "float"}, Case{3, "bool"}}) {
    std::optional<MetaType> type = meta_type_from_code(c.code);
    ASSERT_TRUE(type.has_value()) << int{c.code};
    EXPECT_EQ(static_cast<uint8_t>(*type), c.code);
    EXPECT_EQ(meta_type_name(*type), c.name);
  }
  for (uint8_t code : {4, 5, 127, 255}) EXPECT_FALSE(meta_type_from_code(code).has_value()) << int{code};
  // The value's alternative index is its type code.
  EXPECT_EQ(meta_value_type(MetaValue(std::string_view("x"))), MetaType::kStr);
  EXPECT_EQ(meta_value_type(MetaValue(int64_t{1})), MetaType::kInt);
  EXPECT_EQ(meta_value_type(MetaValue(1.5)), MetaType::kFloat);
  EXPECT_EQ(meta_value_type(MetaValue(true)), MetaType::kBool);
}

TEST(MetaRows, CheckTexts) {
  struct Case {
    MetaSchema schema;
    MetaRow row;
    std::string text;  // "" when accepted
  };
  const std::vector<Case> cases = {
      {kSchema, {std::string_view("a"), int64_t{1}, 2.0, false}, ""},
      {kSchema, null_meta_row(4), ""},
      {{}, {}, ""},
      {{{"a", MetaType::kInt}, {"b", MetaType::kInt}, {"c", MetaType::kInt}},
       {int64_t{1}, int64_t{2}},
       "metadata row has 2 values, schema has 3 fields"},
      {{{"a", MetaType::kInt}}, null_meta_row(2), "metadata row has 2 values, schema has 1 fields"},
      // The second field decides; names are shown as stored.
      {{{"s", MetaType::kStr}, {"Count n", MetaType::kInt}},
       {std::string_view("x"), true},
       "metadata field 'Count n' is int, got bool"},
      // The first failing field decides.
      {kSchema, {int64_t{1}, std::string_view("x"), std::nullopt, std::nullopt}, "metadata field 's' is str, got int"},
      {kSchema, {std::nullopt, 1.0, std::nullopt, std::nullopt}, "metadata field 'n' is int, got float"},
      {kSchema, {std::nullopt, std::nullopt, int64_t{1}, std::nullopt}, "metadata field 'f' is float, got int"},
      {kSchema, {std::nullopt, std::nullopt, std::nullopt, std::string_view("t")},
       "metadata field 'b' is bool, got str"},
  };
  for (const Case& c : cases) {
    Status st = check_meta_row(c.schema, c.row);
    EXPECT_EQ(payload_of(st), c.text);
    if (!st.ok()) {
      EXPECT_EQ(archive_error_of(st)->kind(), ArchiveErrorKind::kValidate);
    }
    // The builder refuses with the same text and stays empty.
    MetaTableBuilder builder = new_meta_builder(c.schema);
    EXPECT_EQ(payload_of(append_meta_row(builder, c.row)), c.text);
    EXPECT_EQ(builder.row_count(), c.text.empty() ? 1u : 0u);
    MetaTable table = finish_meta_columns(std::move(builder));
    for (const MetaColumnData& col : table.columns) EXPECT_EQ(col.row_count(), table.row_count);
  }
}

TEST(MetaRows, RefusedRowLeavesEveryColumnUnchanged) {
  MetaSchema schema = {{"s", MetaType::kStr}, {"n", MetaType::kInt}};
  MetaTableBuilder builder = new_meta_builder(schema);
  ASSERT_TRUE(append_meta_row(builder, {std::string_view("ok"), int64_t{7}}).ok());
  MetaTable before = MetaTableBuilder(builder).finish();
  // The first field's value is fine; the second refuses the whole row.
  EXPECT_EQ(payload_of(append_meta_row(builder, {std::string_view("more"), true})),
            "metadata field 'n' is int, got bool");
  EXPECT_EQ(finish_meta_columns(std::move(builder)), before);
}

TEST(MetaRows, StringDataLimit) {
  EXPECT_EQ(kMetaStringDataLimit, 4'294'967'295u);
  MetaSchema schema = {{"a", MetaType::kStr}, {"big", MetaType::kStr}};
  MetaTableBuilder builder = new_meta_builder(schema);
  builder.set_string_data_limit_for_testing(5);
  ASSERT_TRUE(append_meta_row(builder, {std::string_view("x"), std::string_view("abc")}).ok());
  // Exactly at the limit is accepted.
  ASSERT_TRUE(append_meta_row(builder, {std::string_view("y"), std::string_view("de")}).ok());
  MetaTable before = MetaTableBuilder(builder).finish();
  // One byte past it is refused with the field's name, and no column grows,
  // not even the first, whose value would fit.
  EXPECT_EQ(payload_of(append_meta_row(builder, {std::string_view("z"), std::string_view("f")})),
            "metadata column 'big' exceeds 4 GiB of string data");
  EXPECT_EQ(MetaTableBuilder(builder).finish(), before);
  // Empty text and nulls add no data and still fit.
  EXPECT_TRUE(append_meta_row(builder, {std::string_view("z"), std::string_view("")}).ok());
  EXPECT_TRUE(append_meta_row(builder, {std::nullopt, std::nullopt}).ok());
  EXPECT_EQ(builder.row_count(), 4u);
  // The type check comes before the limit.
  EXPECT_EQ(payload_of(append_meta_row(builder, {int64_t{1}, std::string_view("toolong")})),
            "metadata field 'a' is str, got int");
}

TEST(MetaRows, ColumnsHoldSlotsForNulls) {
  MetaTableBuilder builder = new_meta_builder(kSchema);
  ASSERT_TRUE(append_meta_row(builder, {std::string_view("a"), int64_t{-3}, 0.5, true}).ok());
  ASSERT_TRUE(append_meta_row(builder, null_meta_row(4)).ok());
  ASSERT_TRUE(append_meta_row(builder, {std::string_view("bc"), int64_t{9}, -1.0, false}).ok());
  MetaTable t = finish_meta_columns(std::move(builder));
  EXPECT_EQ(t.names, (std::vector<std::string>{"s", "n", "f", "b"}));
  EXPECT_EQ(t.types, (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(t.row_count, 3u);
  EXPECT_EQ(t.columns[0].str_ends, (std::vector<uint32_t>{1, 1, 3}));
  EXPECT_EQ(t.columns[0].str_data, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(t.columns[1].int_values, (std::vector<int64_t>{-3, 0, 9}));
  EXPECT_EQ(t.columns[2].float_values, (std::vector<double>{0.5, 0.0, -1.0}));
  EXPECT_EQ(t.columns[3].bool_values, (std::vector<uint8_t>{1, 0, 0}));
  for (const MetaColumnData& c : t.columns) EXPECT_EQ(c.validity, (std::vector<uint8_t>{1, 0, 1}));
}

TEST(MetaRows, FieldIndexComparesBytesExactly) {
  MetaSchema schema = {{"Title", MetaType::kStr}, {"n", MetaType::kInt}, {"Title", MetaType::kInt}, {"", MetaType::kBool}};
  EXPECT_EQ(meta_field_index(schema, "Title"), std::optional<size_t>(0));  // the first of that name
  EXPECT_EQ(meta_field_index(schema, "n"), std::optional<size_t>(1));
  EXPECT_EQ(meta_field_index(schema, ""), std::optional<size_t>(3));
  EXPECT_FALSE(meta_field_index(schema, "title").has_value());
  EXPECT_FALSE(meta_field_index(schema, "N").has_value());
  EXPECT_FALSE(meta_field_index(schema, "Title ").has_value());
  EXPECT_FALSE(meta_field_index({}, "n").has_value());
}

}  // namespace
}  // namespace sorvane::archive
