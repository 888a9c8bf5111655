/*
 * Checks RecordBatch::make. It validates columns against a schema: the column count, each column's
 * type, equal lengths matching the row count, no nulls in non-nullable fields, and no null column
 * pointers. Each failure is an invalid-argument Arrow error with its own message. The file also
 * checks that copying a batch shares its buffers, and how compute errors are labelled.
 */
#include "sweep/arrow/record_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sweep/arrow/error.h"

namespace sorvane::arrow {
namespace {

// The length is the offset count minus one, and the values are 'x' bytes up to the last offset;
// for example utf8({0, 1, 2}) gives two rows of "x". An empty validity vector means no bitmap.
ArrayPtr utf8(std::vector<int32_t> offsets, std::vector<uint8_t> validity = {}) {
  const auto length = static_cast<int64_t>(offsets.size()) - 1;
  std::vector<char> values(static_cast<size_t>(offsets.back()), 'x');
  BufferPtr bitmap = validity.empty() ? nullptr : buffer_from_vector(std::move(validity));
  return make_utf8_array(length, buffer_from_vector(std::move(offsets)), buffer_from_vector(std::move(values)),
                         std::move(bitmap))
      .value();
}

// Builds an int64 column of the given length, all zeros and without a bitmap.
ArrayPtr int64s(int64_t length) {
  return make_int64_array(length, buffer_from_vector(std::vector<int64_t>(static_cast<size_t>(length))), nullptr)
      .value();
}

TEST(RecordBatch, ChecksColumnsAgainstTheSchema) {
  SchemaPtr schema = make_schema({{"key", Type::kUtf8, false}, {"n", Type::kInt64, true}});
  struct Case {
    const char* name;
    std::vector<ArrayPtr> columns;
    int64_t rows;
    const char* message;  // empty: accepted
  };
  // In the validity byte 0b10, bit 0 is clear, so row 0 of the non-nullable key column is null.
  const Case cases[] = {
      {"matching", {utf8({0, 1, 2}), int64s(2)}, 2, ""},
      {"too few columns", {utf8({0, 1, 2})}, 2,
       "Invalid argument error: number of columns(1) must match number of fields(2) in schema"},
      {"wrong type", {utf8({0, 1, 2}), utf8({0, 1, 2})}, 2,
       "Invalid argument error: column types must match schema types, expected Int64 but found Utf8 at column "
       "index 1"},
      {"unequal lengths", {utf8({0, 1, 2}), int64s(3)}, 2,
       "Invalid argument error: all columns in a record batch must have the same length: column 'n' holds 3 rows, "
       "not 2"},
      {"null in a non-nullable column", {utf8({0, 1, 2}, {0b10}), int64s(2)}, 2,
       "Invalid argument error: Column 'key' is declared as non-nullable but contains null values"},
      {"missing column", {utf8({0, 1, 2}), nullptr}, 2, "Invalid argument error: column 'n' is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<RecordBatch> batch = RecordBatch::make(schema, c.columns, c.rows);
    if (std::string_view(c.message).empty()) {
      ASSERT_TRUE(batch.ok()) << batch.status().message();
      EXPECT_EQ(batch->num_rows(), c.rows);
    } else {
      ASSERT_FALSE(batch.ok());
      EXPECT_EQ(batch.status().message(), c.message);
      // Each rejection case, whatever its message, must carry the invalid-argument kind.
      EXPECT_TRUE(is_arrow_error(batch.status(), ArrowErrorKind::kInvalidArgument));
    }
  }
}

TEST(RecordBatch, NullsAreAllowedInNullableColumns) {
  SchemaPtr schema = make_schema({{"a", Type::kUtf8, true}});
  // With validity 0b01, row 1 is null, and that is allowed because field a is nullable.
  EXPECT_TRUE(RecordBatch::make(schema, {utf8({0, 1, 1}, {0b01})}, 2).ok());
}

TEST(RecordBatch, ACopySharesTheBuffers) {
  SchemaPtr schema = make_schema({{"key", Type::kUtf8, false}});
  RecordBatch batch = RecordBatch::make(schema, {utf8({0, 3})}, 1).value();
  // The copy holds the same schema and column pointers, so the value bytes are the very same
  // memory.
  RecordBatch copy = batch;
  EXPECT_EQ(copy.schema(), batch.schema());
  EXPECT_EQ(copy.columns()[0], batch.columns()[0]);
  EXPECT_EQ(copy.columns()[0]->values()->data(), batch.columns()[0]->values()->data());
}

TEST(ArrowError, ComputeErrorsDisplayTheirKind) {
  Status status = compute_error("it broke");
  EXPECT_EQ(status.message(), "Compute error: it broke");
  // A compute error carries the kInvalid status code, while its Arrow kind is kCompute, not
  // kInvalidArgument.
  EXPECT_EQ(status.code(), Code::kInvalid);
  EXPECT_TRUE(is_arrow_error(status, ArrowErrorKind::kCompute));
  EXPECT_FALSE(is_arrow_error(status, ArrowErrorKind::kInvalidArgument));
}

}  // namespace
}  // namespace sorvane::arrow
