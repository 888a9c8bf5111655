/*
 * Tests the export of arrays, schemas and record batches into the Arrow C Data Interface
 * structures: the struct layout, the buffers and counts each export fills, which malformed buffers
 * the array builders refuse, and who owns the buffers afterwards. Exports are read back with the
 * arrow_readback.h helpers, and ExportedArray or ExportedSchema releases them at the end of scope.
 * Buffers from small_batch count their own destruction, so a test can see when the last owner let
 * go: after a child is moved out, after a batch exported twice is released, or after a release on
 * another thread.
 */
#include "sweep/arrow/export.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arrow_readback.h"
#include "arrow_test_data.h"
#include "sweep/arrow/error.h"

namespace sorvane::sweep::testing {
namespace {

using arrow::BufferPtr;
using arrow::buffer_from_vector;
using arrow::Type;

// The structures are an ABI: every consumer reads these byte offsets.
TEST(ArrowAbi, FieldOffsetsOnA64BitTarget) {
  // With 4-byte pointers every offset after the first pointer member shifts, so the table holds
  // only for 8-byte pointers.
  if (sizeof(void*) != 8) GTEST_SKIP() << "offsets below are for 64-bit pointers";
  struct Case {
    size_t actual;
    size_t expected;
  };
  // Every member is an 8-byte pointer or int64 with no padding, so offsets step by 8. The sizes
  // follow from the member counts: ArrowSchema has nine members (72 bytes), ArrowArray has ten
  // (80) and ArrowArrayStream has five (40).
  const Case cases[] = {
      {offsetof(ArrowSchema, format), 0},        {offsetof(ArrowSchema, name), 8},
      {offsetof(ArrowSchema, metadata), 16},     {offsetof(ArrowSchema, flags), 24},
      {offsetof(ArrowSchema, n_children), 32},   {offsetof(ArrowSchema, children), 40},
      {offsetof(ArrowSchema, dictionary), 48},   {offsetof(ArrowSchema, release), 56},
      {offsetof(ArrowSchema, private_data), 64}, {sizeof(ArrowSchema), 72},
      {offsetof(ArrowArray, length), 0},         {offsetof(ArrowArray, null_count), 8},
      {offsetof(ArrowArray, offset), 16},        {offsetof(ArrowArray, n_buffers), 24},
      {offsetof(ArrowArray, n_children), 32},    {offsetof(ArrowArray, buffers), 40},
      {offsetof(ArrowArray, children), 48},      {offsetof(ArrowArray, dictionary), 56},
      {offsetof(ArrowArray, release), 64},       {offsetof(ArrowArray, private_data), 72},
      {sizeof(ArrowArray), 80},
      {offsetof(ArrowArrayStream, get_schema), 0}, {offsetof(ArrowArrayStream, get_next), 8},
      {offsetof(ArrowArrayStream, get_last_error), 16}, {offsetof(ArrowArrayStream, release), 24},
      {offsetof(ArrowArrayStream, private_data), 32},   {sizeof(ArrowArrayStream), 40},
  };
  // offsetof values carry no member name, so the index in the message is what points at the
  // failing row of the table.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "entry " << i;
  // The flags are distinct single bits so that they can be combined in one flags field.
  EXPECT_EQ(ARROW_FLAG_DICTIONARY_ORDERED, 1);
  EXPECT_EQ(ARROW_FLAG_NULLABLE, 2);
  EXPECT_EQ(ARROW_FLAG_MAP_KEYS_SORTED, 4);
}

TEST(ArrowArrays, Utf8WithValidityExportsItsThreeBuffers) {
  // Row i spans offsets[i] to offsets[i+1], so 0,2,2,5,5 gives "hi", "", "abc", "". Validity
  // 0b0101 sets bits 0 and 2, so rows 1 and 3 are null, which makes two nulls.
  auto array = arrow::make_utf8_array(4, buffer_from_vector(std::vector<int32_t>{0, 2, 2, 5, 5}),
                                      buffer_from_vector(std::vector<char>{'h', 'i', 'a', 'b', 'c'}),
                                      buffer_from_vector(std::vector<uint8_t>{0b0101}));
  ASSERT_TRUE(array.ok()) << array.status().message();
  EXPECT_EQ((*array)->null_count(), 2);
  ExportedArray exported;
  arrow::export_array(*array, &exported.array);
  const ArrowArray& a = exported.array;
  EXPECT_EQ(a.length, 4);
  EXPECT_EQ(a.offset, 0);
  EXPECT_EQ(a.null_count, 2);
  EXPECT_EQ(a.dictionary, nullptr);
  EXPECT_EQ(a.children, nullptr);
  // With nulls present, the validity bitmap must be exported in buffer 0.
  EXPECT_NE(a.buffers[0], nullptr);
  EXPECT_EQ(read_utf8(a), (Utf8Rows{"hi", std::nullopt, "abc", std::nullopt}));
}

TEST(ArrowArrays, PrimitiveArraysReadBack) {
  // No validity buffer is given, so buffer 0 stays null, as checked below.
  auto ints = arrow::make_int64_array(3, buffer_from_vector(std::vector<int64_t>{-1, 0, INT64_MAX}), nullptr);
  // Validity 0b01 marks row 0 valid and row 1 null, so the stored 0 reads back as nullopt.
  auto floats = arrow::make_float64_array(2, buffer_from_vector(std::vector<double>{0.5, 0}),
                                          buffer_from_vector(std::vector<uint8_t>{0b01}));
  // Bits are read least significant first. 0b1000'0101 gives rows 0 to 7 as true, false, true,
  // false, false, false, false, true, and 0b10 gives row 8 false and row 9 true. Validity 0xFF
  // then 0b01 clears only bit 9, so row 9 reads as null.
  auto bools = arrow::make_boolean_array(10, buffer_from_vector(std::vector<uint8_t>{0b1000'0101, 0b10}),
                                         buffer_from_vector(std::vector<uint8_t>{0xFF, 0b01}));
  ASSERT_TRUE(ints.ok() && floats.ok() && bools.ok());
  ExportedArray a, b, c;
  arrow::export_array(*ints, &a.array);
  arrow::export_array(*floats, &b.array);
  arrow::export_array(*bools, &c.array);
  EXPECT_EQ(a.array.buffers[0], nullptr);
  EXPECT_EQ(read_primitive<int64_t>(a.array), (std::vector<std::optional<int64_t>>{-1, 0, INT64_MAX}));
  EXPECT_EQ(read_primitive<double>(b.array), (std::vector<std::optional<double>>{0.5, std::nullopt}));
  EXPECT_EQ(read_boolean(c.array), (std::vector<std::optional<bool>>{true, false, true, false, false, false, false,
                                                                     true, false, std::nullopt}));
}

TEST(ArrowArrays, EmptyArraysStillPointAtEveryDataBuffer) {
  // Even with zero rows, utf8 needs one offset: the 0 at which the values end.
  auto text = arrow::make_utf8_array(0, buffer_from_vector(std::vector<int32_t>{0}),
                                     buffer_from_vector(std::vector<char>{}), nullptr);
  auto ints = arrow::make_int64_array(0, buffer_from_vector(std::vector<int64_t>{}), nullptr);
  ASSERT_TRUE(text.ok() && ints.ok());
  ExportedArray a, b;
  arrow::export_array(*text, &a.array);
  arrow::export_array(*ints, &b.array);
  EXPECT_EQ(a.array.length, 0);
  // Empty data buffers must still be exported as non-null pointers. Only the validity buffer may
  // be absent, which the read helpers' layout check also enforces.
  EXPECT_NE(a.array.buffers[2], nullptr);
  EXPECT_NE(b.array.buffers[1], nullptr);
}

TEST(ArrowArrays, ValidityWithoutNullsIsDropped) {
  // 0b0111 marks all three rows valid, so the builder drops the bitmap and reports no nulls
  // instead of exporting a bitmap with nothing cleared.
  auto ints = arrow::make_int64_array(3, buffer_from_vector(std::vector<int64_t>{1, 2, 3}),
                                      buffer_from_vector(std::vector<uint8_t>{0b0111}));
  ASSERT_TRUE(ints.ok());
  EXPECT_EQ((*ints)->validity(), nullptr);
  EXPECT_EQ((*ints)->null_count(), 0);
}

TEST(ArrowArrays, BuffersTooSmallForTheLengthAreRefused) {
  struct Case {
    const char* name;
    Result<arrow::ArrayPtr> array;
  };
  // Each case is too small or inconsistent. Two rows need three offsets. Offset 4 points past the
  // single value byte. Offsets must not decrease. utf8 needs an offsets buffer even at length 0.
  // Three int64 rows need 24 bytes. Nine rows need two bitmap bytes. The last two cases are a
  // negative length and INT64_MAX rows, whose byte size cannot fit in memory.
  Case cases[] = {
      {"utf8 offsets", arrow::make_utf8_array(2, buffer_from_vector(std::vector<int32_t>{0, 1}),
                                              buffer_from_vector(std::vector<char>{'a'}), nullptr)},
      {"utf8 values", arrow::make_utf8_array(1, buffer_from_vector(std::vector<int32_t>{0, 4}),
                                             buffer_from_vector(std::vector<char>{'a'}), nullptr)},
      {"utf8 offsets decreasing", arrow::make_utf8_array(1, buffer_from_vector(std::vector<int32_t>{3, 1}),
                                                         buffer_from_vector(std::vector<char>{'a', 'b', 'c'}),
                                                         nullptr)},
      {"utf8 no offsets", arrow::make_utf8_array(0, nullptr, nullptr, nullptr)},
      {"int64 values", arrow::make_int64_array(3, buffer_from_vector(std::vector<int64_t>{1, 2}), nullptr)},
      {"float64 validity", arrow::make_float64_array(9, buffer_from_vector(std::vector<double>(9)),
                                                     buffer_from_vector(std::vector<uint8_t>{0}))},
      {"boolean bits", arrow::make_boolean_array(9, buffer_from_vector(std::vector<uint8_t>{0}), nullptr)},
      {"negative length", arrow::make_int64_array(-1, nullptr, nullptr)},
      {"length past memory", arrow::make_int64_array(INT64_MAX, buffer_from_vector(std::vector<int64_t>{1}),
                                                     nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.array.ok());
    EXPECT_TRUE(arrow::is_arrow_error(c.array.status(), arrow::ArrowErrorKind::kInvalidArgument));
    // 24 is the exact length of "Invalid argument error: ", so the check compares the whole
    // prefix.
    EXPECT_EQ(c.array.status().message().substr(0, 24), "Invalid argument error: ");
  }
}

TEST(ArrowSchemaExport, StructOfFieldsWithFormatsAndNullableFlags) {
  // A schema exports as a struct ("+s") with one child per field. The third element of each field
  // is its nullability, which becomes ARROW_FLAG_NULLABLE on the child.
  arrow::SchemaPtr schema = arrow::make_schema({{"key", Type::kUtf8, false},
                                                {"n", Type::kInt64, true},
                                                {"x", Type::kFloat64, true},
                                                {"ok", Type::kBoolean, false}});
  ExportedSchema exported;
  arrow::export_schema(schema, &exported.schema);
  schema.reset();  // the export keeps its own reference to the names
  const ArrowSchema& s = exported.schema;
  EXPECT_STREQ(s.format, "+s");
  EXPECT_STREQ(s.name, "");
  EXPECT_EQ(s.metadata, nullptr);
  EXPECT_EQ(s.flags, 0);
  EXPECT_EQ(s.dictionary, nullptr);
  ASSERT_EQ(s.n_children, 4);
  // These are the format strings per type: utf8 "u", int64 "l", float64 "g", boolean "b".
  const char* formats[] = {"u", "l", "g", "b"};
  const char* names[] = {"key", "n", "x", "ok"};
  const int64_t flags[] = {0, ARROW_FLAG_NULLABLE, ARROW_FLAG_NULLABLE, 0};
  for (int i = 0; i < 4; ++i) {
    const ArrowSchema& child = *s.children[i];
    EXPECT_STREQ(child.format, formats[i]);
    EXPECT_STREQ(child.name, names[i]);
    EXPECT_EQ(child.flags, flags[i]);
    EXPECT_EQ(child.metadata, nullptr);
    EXPECT_EQ(child.n_children, 0);
    EXPECT_EQ(child.children, nullptr);
    EXPECT_NE(child.release, nullptr);
  }
}

TEST(ArrowSchemaExport, AChildMovedOutOutlivesItsParent) {
  ArrowSchema child{};
  {
    ExportedSchema parent;
    arrow::export_schema(arrow::make_schema({{"moved", Type::kUtf8, true}}), &parent.schema);
    // A child is moved out as the C Data Interface prescribes: copy the struct, then null the
    // source's release so the parent does not free it.
    child = *parent.schema.children[0];
    parent.schema.children[0]->release = nullptr;  // moved out
  }
  EXPECT_STREQ(child.name, "moved");
  // The moved child's own release frees what it holds and marks it released by nulling release.
  child.release(&child);
  EXPECT_EQ(child.release, nullptr);
}

TEST(ArrowBatchExport, StructArrayWithOneChildPerColumn) {
  // small_batch's buffers increment this counter when destroyed.
  std::atomic<int> destroyed{0};
  ExportedArray exported;
  // The batch is a temporary that is destroyed at the end of this statement, so after it only the
  // export keeps the buffers alive.
  arrow::export_record_batch(small_batch(&destroyed), &exported.array);
  const ArrowArray& a = exported.array;
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.null_count, 0);
  EXPECT_EQ(a.offset, 0);
  // A struct array has a single buffer, its validity, which is null because the batch has no null
  // rows.
  EXPECT_EQ(a.n_buffers, 1);
  EXPECT_EQ(a.buffers[0], nullptr);
  ASSERT_EQ(a.n_children, 2);
  EXPECT_EQ(read_utf8(*a.children[0]), (Utf8Rows{"a", "bc", ""}));
  // Row 1 is null because small_batch's validity 0b101 clears bit 1.
  EXPECT_EQ(read_primitive<int64_t>(*a.children[1]), (std::vector<std::optional<int64_t>>{1, std::nullopt, 3}));
  EXPECT_EQ(destroyed.load(), 0) << "the export owns the buffers after the batch is gone";
}

TEST(ArrowBatchExport, ReleaseFreesEachBufferOnceAfterTheLastOwner) {
  std::atomic<int> destroyed{0};
  ArrowArray first{};
  ArrowArray second{};
  {
    arrow::RecordBatch batch = small_batch(&destroyed);
    // Exporting the same batch twice gives two independent owners of the same four buffers.
    arrow::export_record_batch(batch, &first);
    arrow::export_record_batch(batch, &second);
  }
  first.release(&first);
  EXPECT_EQ(first.release, nullptr);
  EXPECT_EQ(destroyed.load(), 0) << "the second export still holds the buffers";
  second.release(&second);
  // Only the second release frees the four buffers, each exactly once.
  EXPECT_EQ(destroyed.load(), kSmallBatchBuffers);
}

TEST(ArrowBatchExport, ReleasedOnAnotherThreadAfterTheProducerIsGone) {
  std::atomic<int> destroyed{0};
  ArrowArray array{};
  ArrowSchema schema{};
  {
    arrow::RecordBatch batch = small_batch(&destroyed);
    arrow::export_record_batch(batch, &array);
    // The schema is exported separately. Both the batch and its schema leave scope before the
    // consumer thread starts.
    arrow::export_schema(batch.schema(), &schema);
  }
  // The data is read and both release functions run on a thread other than the exporting one,
  // after the producer's batch is gone.
  std::thread consumer([&] {
    EXPECT_EQ(read_utf8(*array.children[0]), (Utf8Rows{"a", "bc", ""}));
    EXPECT_STREQ(schema.children[1]->name, "n");
    array.release(&array);
    schema.release(&schema);
  });
  consumer.join();
  EXPECT_EQ(array.release, nullptr);
  EXPECT_EQ(schema.release, nullptr);
  EXPECT_EQ(destroyed.load(), kSmallBatchBuffers);
}

TEST(ArrowBatchExport, AChildMovedOutKeepsItsBuffersAfterTheParentIsReleased) {
  std::atomic<int> destroyed{0};
  ArrowArray child{};
  {
    ExportedArray parent;
    arrow::export_record_batch(small_batch(&destroyed), &parent.array);
    // Column 1, the int64 "n", is moved out. Its values and validity buffers must survive the
    // parent's release.
    child = *parent.array.children[1];
    parent.array.children[1]->release = nullptr;  // moved out
  }
  // The two buffers freed with the parent are the utf8 column's offsets and values. The other two
  // belong to the moved child.
  EXPECT_EQ(destroyed.load(), 2) << "the utf8 column's buffers went with the parent";
  EXPECT_EQ(read_primitive<int64_t>(child), (std::vector<std::optional<int64_t>>{1, std::nullopt, 3}));
  child.release(&child);
  EXPECT_EQ(destroyed.load(), kSmallBatchBuffers);
}

}  // namespace
}  // namespace sorvane::sweep::testing
