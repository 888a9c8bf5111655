/*
 * Tests exporting a schema and a list of record batches as an ArrowArrayStream. The stream yields
 * the schema, then each batch once, then an end marked by a released array. Tests also cover
 * release with or without consumption, use from other threads, and an injected allocation failure
 * that returns ENOMEM and leaves the stream where it was. The rest check that exports failing part
 * way leak nothing and that a batch whose schema differs is refused. AllocationProbe makes a
 * chosen allocation throw, and small_batch's counted buffers show when the stream or a yielded
 * batch let go.
 */
#include "sweep/arrow/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include "arrow_readback.h"
#include "arrow_test_data.h"
#include "sweep/arrow/error.h"

namespace sorvane::sweep::testing {
namespace {

// Releases the stream at the end of scope unless a test already did. Unlike ExportedArray, it does
// not check that release was nulled.
struct ExportedStream {
  ArrowArrayStream stream{};
  ~ExportedStream() {
    if (stream.release != nullptr) stream.release(&stream);
  }
};

void expect_end_of_stream(ArrowArrayStream& stream) {
  ArrowArray end;
  // The 0xAB fill means a get_next that left the output untouched would fail the release check.
  // The end must be written as a released array.
  std::memset(&end, 0xAB, sizeof end);
  ASSERT_EQ(stream.get_next(&stream, &end), 0);
  EXPECT_EQ(end.release, nullptr);
  // Reaching the end is not an error, so no last error is reported.
  EXPECT_EQ(stream.get_last_error(&stream), nullptr);
}

TEST(ArrowStream, YieldsTheSchemaThenEachBatchOnceThenTheEnd) {
  std::atomic<int> destroyed{0};
  ExportedStream exported;
  {
    arrow::RecordBatch batch = small_batch(&destroyed);
    arrow::SchemaPtr schema = batch.schema();
    // The same batch is passed twice, so the stream yields it twice. When the batch and schema
    // leave scope, the stream is their only holder.
    ASSERT_TRUE(arrow::export_batch_stream(schema, {batch, batch}, &exported.stream).ok());
  }
  ArrowArrayStream& stream = exported.stream;
  ExportedSchema schema;
  ASSERT_EQ(stream.get_schema(&stream, &schema.schema), 0);
  EXPECT_STREQ(schema.schema.format, "+s");
  ASSERT_EQ(schema.schema.n_children, 2);
  EXPECT_STREQ(schema.schema.children[0]->name, "name");
  EXPECT_STREQ(schema.schema.children[1]->format, "l");
  for (int i = 0; i < 2; ++i) {
    ExportedArray batch;
    ASSERT_EQ(stream.get_next(&stream, &batch.array), 0);
    ASSERT_NE(batch.array.release, nullptr);
    EXPECT_EQ(batch.array.length, 3);
    EXPECT_EQ(read_utf8(*batch.array.children[0]), (Utf8Rows{"a", "bc", ""}));
  }
  expect_end_of_stream(stream);
  expect_end_of_stream(stream);  // and on every later call
  // Both yielded batches were released by ExportedArray inside the loop, so all four buffers are
  // gone even before the stream is released.
  EXPECT_EQ(destroyed.load(), kSmallBatchBuffers) << "batches handed out are no longer held by the stream";
  stream.release(&stream);
  EXPECT_EQ(stream.release, nullptr);
}

TEST(ArrowStream, WithoutBatchesGivesTheSchemaAndTheEnd) {
  ExportedStream exported;
  arrow::SchemaPtr schema = arrow::make_schema({{"key", arrow::Type::kUtf8, false}});
  ASSERT_TRUE(arrow::export_batch_stream(schema, {}, &exported.stream).ok());
  ExportedSchema out;
  ASSERT_EQ(exported.stream.get_schema(&exported.stream, &out.schema), 0);
  EXPECT_EQ(out.schema.n_children, 1);
  expect_end_of_stream(exported.stream);
}

TEST(ArrowStream, ReleasedUnconsumedFreesEverything) {
  std::atomic<int> destroyed{0};
  ArrowArrayStream stream{};
  {
    arrow::RecordBatch batch = small_batch(&destroyed);
    ASSERT_TRUE(arrow::export_batch_stream(batch.schema(), {batch}, &stream).ok());
  }
  // An unconsumed stream still holds the batch it was given.
  EXPECT_EQ(destroyed.load(), 0);
  stream.release(&stream);
  EXPECT_EQ(stream.release, nullptr);
  EXPECT_EQ(destroyed.load(), kSmallBatchBuffers);
}

TEST(ArrowStream, ConsumedAndReleasedOnAnotherThreadAfterTheProducerIsGone) {
  std::atomic<int> destroyed{0};
  ArrowArrayStream stream{};
  {
    arrow::RecordBatch batch = small_batch(&destroyed);
    ASSERT_TRUE(arrow::export_batch_stream(batch.schema(), {batch}, &stream).ok());
  }
  ArrowArray kept{};
  std::thread consumer([&] {
    ExportedSchema schema;
    EXPECT_EQ(stream.get_schema(&stream, &schema.schema), 0);
    EXPECT_EQ(stream.get_next(&stream, &kept), 0);
    stream.release(&stream);
  });
  consumer.join();
  EXPECT_EQ(destroyed.load(), 0) << "the batch taken out still owns its buffers";
  // Releasing the kept batch on a third thread, after the stream is gone, frees the buffers.
  std::thread releaser([&] { kept.release(&kept); });
  releaser.join();
  EXPECT_EQ(destroyed.load(), kSmallBatchBuffers);
}

TEST(ArrowStream, AFailedCallReportsItsErrorAndLeavesTheStreamWhereItWas) {
  std::atomic<int> destroyed{0};
  ExportedStream exported;
  {
    arrow::RecordBatch batch = small_batch(&destroyed);
    ASSERT_TRUE(arrow::export_batch_stream(batch.schema(), {batch}, &exported.stream).ok());
  }
  ArrowArrayStream& stream = exported.stream;
  ArrowArray out{};
  ArrowSchema schema{};
  int next_rc;
  int schema_rc;
  {
    // fail_after(0) makes the next allocation on this thread throw. The stream call must turn that
    // into ENOMEM rather than let bad_alloc escape through the C interface.
    AllocationProbe probe;
    probe.fail_after(0);
    next_rc = stream.get_next(&stream, &out);
    // The probe fails only once per arming, so it is armed again for get_schema.
    probe.fail_after(0);
    schema_rc = stream.get_schema(&stream, &schema);
  }
  EXPECT_EQ(next_rc, ENOMEM);
  EXPECT_EQ(schema_rc, ENOMEM);
  // A failed call leaves its output released, so the caller has nothing to free.
  EXPECT_EQ(out.release, nullptr);
  EXPECT_EQ(schema.release, nullptr);
  ASSERT_NE(stream.get_last_error(&stream), nullptr);
  EXPECT_STREQ(stream.get_last_error(&stream), "out of memory");

  // The batch was not lost: the next call yields it and clears the error.
  ExportedArray batch;
  ASSERT_EQ(stream.get_next(&stream, &batch.array), 0);
  EXPECT_EQ(stream.get_last_error(&stream), nullptr);
  EXPECT_EQ(batch.array.length, 3);
  expect_end_of_stream(stream);
}

TEST(ArrowStream, ExportFailingPartWayLeaksNothing) {
  // Fail each allocation of a batch export in turn; ASan reports any leak.
  std::atomic<int> destroyed{0};
  arrow::RecordBatch batch = small_batch(&destroyed);
  // Each n fails the (n+1)-th allocation of one export. Once n reaches the export's allocation
  // count nothing throws, and the output is released normally.
  for (size_t n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    ArrowArray out{};
    bool threw = false;
    {
      AllocationProbe probe;
      probe.fail_after(n);
      try {
        arrow::export_record_batch(batch, &out);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (threw) {
      EXPECT_EQ(out.release, nullptr) << "a failed export leaves its output untouched";
    } else {
      ASSERT_NE(out.release, nullptr);
      out.release(&out);
    }
  }
}

TEST(ArrowStream, RefusesABatchOfAnotherSchema) {
  std::atomic<int> destroyed{0};
  arrow::RecordBatch batch = small_batch(&destroyed);
  // This schema has only the "name" column, while small_batch's schema also has the nullable int64
  // "n".
  arrow::SchemaPtr other = arrow::make_schema({{"name", arrow::Type::kUtf8, false}});
  ArrowArrayStream stream{};
  Status status = arrow::export_batch_stream(other, {batch}, &stream);
  EXPECT_TRUE(arrow::is_arrow_error(status, arrow::ArrowErrorKind::kInvalidArgument));
  // A refused export leaves release null, so there is nothing to release.
  EXPECT_EQ(stream.release, nullptr);
  // An equal schema held elsewhere is the same schema.
  arrow::SchemaPtr equal = std::make_shared<const arrow::Schema>(*batch.schema());
  ASSERT_TRUE(arrow::export_batch_stream(equal, {batch}, &stream).ok());
  stream.release(&stream);
}

}  // namespace
}  // namespace sorvane::sweep::testing
