/*
 * Checks how metadata values become typed Arrow columns. A column builder made for a kind (0 text,
 * 1 int, 2 float, 3 bool) takes repeated values through append_meta_values. meta_column_to_array
 * turns the builder into an array, and the array is exported so the tests can read its raw buffers
 * and its rows. The MetaTable fixture feeds keys and cells through callbacks into
 * meta_table_columns, which builds one record batch: a key column followed by one column per
 * schema field. The tests check null handling, bitmap packing, the utf8 offset limit and the
 * rejection of keys that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arrow_readback.h"
#include "sweep/arrow/error.h"
#include "sweep/meta_column_builder.h"
#include "sweep/meta_table_columns.h"

namespace sorvane::sweep {
namespace {

using archive::MetaValue;
using testing::Utf8Rows;

// Converts the builder to an array, then exports it so that tests can look at buffers[0] (the
// validity bitmap, absent when there are no nulls) and buffers[1] (the values), or read the rows
// back.
testing::ExportedArray exported(MetaColumnBuilder& builder) {
  Result<arrow::ArrayPtr> array = meta_column_to_array(builder);
  EXPECT_TRUE(array.ok());
  testing::ExportedArray out;
  arrow::export_array(*array, &out.array);
  return out;
}

// One absent value and one value of each kind, shared by the tests below.
const std::optional<MetaValue> kNull;
const std::optional<MetaValue> kText = MetaValue(std::string_view("ab"));
const std::optional<MetaValue> kInt = MetaValue(int64_t{-4});
const std::optional<MetaValue> kFloat = MetaValue(1.5);
const std::optional<MetaValue> kTrue = MetaValue(true);

// Each kind of column fed every kind of value, twice each: only its own kind
// is kept, the rest become nulls.
TEST(MetaColumns, ValuesOfAnotherKindBecomeNulls) {
  // The order is null, text, int, float, bool, and each value goes in twice, so every column gets
  // 10 rows and value k lands in rows 2k and 2k+1.
  const std::vector<std::optional<MetaValue>> values = {kNull, kText, kInt, kFloat, kTrue};
  MetaColumnBuilder text = new_meta_column_builder(0);
  MetaColumnBuilder ints = new_meta_column_builder(1);
  MetaColumnBuilder floats = new_meta_column_builder(2);
  MetaColumnBuilder bools = new_meta_column_builder(3);
  // Kind 9 is none of 0 to 3, and the expectations below show it filling rows exactly as the text
  // column does.
  MetaColumnBuilder unknown = new_meta_column_builder(9);
  for (const auto& value : values) {
    for (MetaColumnBuilder* builder : {&text, &ints, &floats, &bools, &unknown}) {
      // The last argument is a repeat count, so each call appends two identical rows to each
      // column.
      ASSERT_TRUE(append_meta_values(*builder, value, 2).ok());
    }
  }
  const auto n = std::nullopt;
  // Only the text value survives in a text column: rows 2 and 3 hold "ab" and the other eight are
  // null.
  EXPECT_EQ(testing::read_utf8(exported(text).array), (Utf8Rows{n, n, "ab", "ab", n, n, n, n, n, n}));
  EXPECT_EQ(testing::read_utf8(exported(unknown).array), (Utf8Rows{n, n, "ab", "ab", n, n, n, n, n, n}));
  EXPECT_EQ(testing::read_primitive<int64_t>(exported(ints).array),
            (std::vector<std::optional<int64_t>>{n, n, n, n, -4, -4, n, n, n, n}));
  EXPECT_EQ(testing::read_primitive<double>(exported(floats).array),
            (std::vector<std::optional<double>>{n, n, n, n, n, n, 1.5, 1.5, n, n}));
  EXPECT_EQ(testing::read_boolean(exported(bools).array),
            (std::vector<std::optional<bool>>{n, n, n, n, n, n, n, n, true, true}));
}

// A text value fed to an int column turns into three nulls, and the int64 value slots behind those
// nulls still read 0.
TEST(MetaColumns, NullSlotsHoldZeros) {
  MetaColumnBuilder ints = new_meta_column_builder(1);
  ASSERT_TRUE(append_meta_values(ints, kText, 3).ok());
  testing::ExportedArray out = exported(ints);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<const int64_t*>(out.array.buffers[1])[i], 0);
}

// A float column with only valid values exports no bitmap buffer, and its utf8 byte count stays 0
// because it holds no string bytes.
TEST(MetaColumns, AColumnWithoutNullsHasNoBitmap) {
  MetaColumnBuilder floats = new_meta_column_builder(2);
  ASSERT_TRUE(append_meta_values(floats, kFloat, 5).ok());
  EXPECT_EQ(exported(floats).array.buffers[0], nullptr);
  EXPECT_EQ(meta_column_utf8_bytes(floats), 0u);
}

TEST(MetaColumns, BooleansArePackedEightToAByte) {
  MetaColumnBuilder bools = new_meta_column_builder(3);
  // The value is true when i % 3 == 0, so rows 0, 3, 6 and 9 are true and rows 1, 2, 4, 5, 7, 8
  // and 10 are false.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(append_meta_values(bools, MetaValue(i % 3 == 0), 1).ok());
  testing::ExportedArray out = exported(bools);
  // Bits are packed least significant first: rows 0, 3 and 6 set bits 0, 3 and 6 of the first
  // byte, giving 1 + 8 + 64, and row 9 sets bit 1 of the second byte.
  EXPECT_EQ(static_cast<const uint8_t*>(out.array.buffers[1])[0], 0b0100'1001);
  EXPECT_EQ(static_cast<const uint8_t*>(out.array.buffers[1])[1], 0b0000'0010);
}

TEST(MetaColumns, Utf8OverflowFailsAndLeavesTheColumnAsItWas) {
  MetaColumnBuilder text = new_meta_column_builder(0);
  // With an offset limit of 7, three copies of "ab" take 6 bytes and fit; a fourth copy would make
  // 8.
  ASSERT_TRUE(append_meta_values(text, kText, 3, /*offset_limit=*/7).ok());
  Status status = append_meta_values(text, kText, 1, 7);
  EXPECT_EQ(status.message(), "Compute error: scan_table: a metadata column exceeds the 2 GiB utf8 offset limit");
  // A null adds a row but no bytes, so it fits under the limit even though the column is full; it
  // becomes the fourth row.
  EXPECT_TRUE(append_meta_values(text, kNull, 1, 7).ok()) << "nulls add no bytes";
  // Here the count is 2^63, and 2^63 copies of 2 bytes would wrap to 0 in 64-bit arithmetic; the
  // append must still be refused.
  EXPECT_FALSE(append_meta_values(text, kText, UINT64_MAX / 2 + 1, 7).ok()) << "the product does not wrap";
  // Neither failed append changed the column: it still holds 6 bytes, and its rows are the three
  // "ab" plus the null.
  EXPECT_EQ(meta_column_utf8_bytes(text), 6u);
  EXPECT_EQ(testing::read_utf8(exported(text).array), (Utf8Rows{"ab", "ab", "ab", std::nullopt}));
}

// The fixture builds a MetaTableInput that reads keys[i] and cells[doc][field], wraps keys in
// single quotes for error messages, and derives the Arrow schema from the metadata schema.
class MetaTable : public ::testing::Test {
 protected:
  Result<arrow::RecordBatch> run(uint64_t offset_limit = kUtf8OffsetLimit) {
    MetaTableInput input;
    input.doc_count = keys.size();
    input.key_at = [this](uint64_t i) { return std::string_view(keys[i]); };
    input.meta_schema = &schema;
    input.meta_cell = [this](uint64_t field, uint64_t doc) { return cells[doc][field]; };
    input.quote_key = [](std::string_view k) { return "'" + std::string(k) + "'"; };
    input.offset_limit = offset_limit;
    return meta_table_columns(input, meta_table_schema(schema));
  }

  // The schema has one field of each kind, and these fields become batch columns 1 to 4, after the
  // key column.
  archive::MetaSchema schema = {{"a", archive::MetaType::kStr}, {"b", archive::MetaType::kInt},
                                {"c", archive::MetaType::kFloat}, {"d", archive::MetaType::kBool}};
  std::vector<std::string> keys;
  std::vector<std::vector<std::optional<MetaValue>>> cells;
};

TEST_F(MetaTable, OneBatchWithAKeyColumnAndOneColumnPerField) {
  keys = {"z", "y"};
  // The second document gives an int to the bool field d, so d is null in that row, while its
  // float for field c is kept.
  cells = {{kText, kInt, kNull, kTrue}, {kNull, kNull, kFloat, kInt}};
  auto batch = run();
  ASSERT_TRUE(batch.ok()) << batch.status().message();
  const std::vector<arrow::Field>& fields = batch->schema()->fields;
  ASSERT_EQ(fields.size(), 5u);
  // The key column is non-nullable utf8; every metadata column is nullable.
  EXPECT_EQ(fields[0], (arrow::Field{"key", arrow::Type::kUtf8, false}));
  EXPECT_EQ(fields[2], (arrow::Field{"b", arrow::Type::kInt64, true}));
  EXPECT_EQ(fields[4], (arrow::Field{"d", arrow::Type::kBoolean, true}));
  EXPECT_EQ(testing::utf8_column(*batch, 0), (Utf8Rows{"z", "y"}));
  EXPECT_EQ(testing::utf8_column(*batch, 1), (Utf8Rows{"ab", std::nullopt}));
  EXPECT_EQ(testing::primitive_column<int64_t>(*batch, 2), (std::vector<std::optional<int64_t>>{-4, std::nullopt}));
  EXPECT_EQ(testing::primitive_column<double>(*batch, 3), (std::vector<std::optional<double>>{std::nullopt, 1.5}));
  EXPECT_EQ(testing::boolean_column(*batch, 4), (std::vector<std::optional<bool>>{true, std::nullopt}));
}

// Nulls in every column kind, spread over more than one 64-bit word of the
// bitmap and ending inside a byte: each column's null count is its number of
// cleared validity bits.
TEST_F(MetaTable, NullCountsOfEveryColumnKind) {
  // Over 200 documents the null counts are: 40 for i % 5 == 0, 29 for i % 7 == 0, 3 for i % 64 ==
  // 63 (rows 63, 127 and 191), and 70 for i >= 130.
  for (int i = 0; i < 200; ++i) {
    keys.push_back("k" + std::to_string(i));
    cells.push_back({i % 5 == 0 ? kNull : kText, i % 7 == 0 ? kNull : kInt, i % 64 == 63 ? kNull : kFloat,
                     i >= 130 ? kNull : kTrue});
  }
  auto batch = run();
  ASSERT_TRUE(batch.ok()) << batch.status().message();
  EXPECT_EQ(testing::exported_null_counts(*batch), (std::vector<int64_t>{0, 40, 29, 3, 70}));
}

// Even with no documents, the result is a batch with zero rows that still carries all five
// columns.
TEST_F(MetaTable, WithoutDocumentsOneEmptyBatch) {
  auto batch = run();
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(batch->num_rows(), 0);
  EXPECT_EQ(batch->columns().size(), 5u);
}

TEST_F(MetaTable, OverflowsNameTheKeyOrTheMetadataColumn) {
  keys = {"abc", "defg"};
  cells = {{kText, kNull, kNull, kNull}, {kText, kNull, kNull, kNull}};
  // The limit is 6: the keys "abc" and "defg" add up to 7 bytes, so the error names 'defg', the
  // key whose bytes pass the limit, quoted by quote_key.
  auto keys_fail = run(6);
  ASSERT_FALSE(keys_fail.ok());
  EXPECT_EQ(keys_fail.status().message(),
            "Compute error: scan_table: a single column for document 'defg' exceeds the 2 GiB utf8 offset limit");
  keys = {"a", "b"};
  // Now the keys take 2 bytes and fit under the limit of 3, but the two "ab" metadata cells take 4
  // bytes, so the failure is reported for the metadata column and names no document.
  auto meta_fail = run(3);
  ASSERT_FALSE(meta_fail.ok());
  EXPECT_EQ(meta_fail.status().message(),
            "Compute error: scan_table: a metadata column exceeds the 2 GiB utf8 offset limit");
}

TEST_F(MetaTable, AKeyThatIsNotUtf8IsCorruptData) {
  // The second key ends in bytes that are not valid UTF-8, and the result has the corrupt-data
  // code rather than a compute error.
  keys = {"ok", "bad\xC0\xAF"};
  cells = {{kNull, kNull, kNull, kNull}, {kNull, kNull, kNull, kNull}};
  auto batch = run();
  ASSERT_FALSE(batch.ok());
  EXPECT_EQ(batch.status().code(), Code::kCorrupt);
}

}  // namespace
}  // namespace sorvane::sweep
