/*
 * Tests the fault seam around file operations. A ScopedFaultPlan numbers each mutating operation
 * in order, starting at 1. It can fail the Nth operation with an injected error without performing
 * it, end the process before the Nth, count opens and reads on request, and log each operation's
 * path, offset, size and bytes. run_every_kind drives one operation of each counted kind in a
 * fixed order, so its step numbers match the counted numbers. A plan counts only while it exists,
 * and each new plan starts from zero.
 */
#include "platform/fault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "temp_dir.h"

namespace sorvane::platform {
namespace {

using namespace testing;

// One file operation of every counted kind, in this order, up to the first
// failure. Gives the 1-based step that failed (0 for none) and its error.
int run_every_kind(const TempDir& dir, Status& failure) {
  // "c" is made before the steps so the last step has a file to remove; the counts expected by the
  // tests show this setup write is not among the counted operations.
  std::string path = dir.file("a");
  write_contents(dir.file("c"), "");
  File file;
  // The order here must match the expected FileOp list; set_length(4) follows a ten-byte write,
  // which is why the logged offset for it is 4.
  const std::function<Status()> steps[] = {
      [&] {
        Result<File> created = File::create_new(path);
        if (!created.ok()) return created.status();
        file = std::move(created).value();
        return Status();
      },
      [&] { return file.write_all(bytes_of("0123456789")); },
      [&] { return file.sync(); },
      [&] { return file.set_length(4); },
      [&] { return file.try_lock_exclusive(); },
      [&] { return sync_directory(dir.path()); },
      [&] { return rename_replacing(path, dir.file("b")); },
      [&] { return remove_file(dir.file("c")); },
  };
  // Steps are 1-based: a failure at the first step returns 1, and 0 is kept for a run with no
  // failure.
  int step = 0;
  for (const auto& run : steps) {
    ++step;
    failure = run();
    // Stopping at the first failure means later steps never run and are never counted.
    if (!failure.ok()) return step;
  }
  return 0;
}

TEST(FaultSeam, NumbersEveryMutatingOperation) {
  TempDir dir;
  FileOpLog log;
  {
    ScopedFaultPlan plan({.log = log.sink()});
    Status failure;
    EXPECT_EQ(run_every_kind(dir, failure), 0);
    EXPECT_EQ(plan.ops_counted(), 8u);
  }
  std::vector<FileOp> kinds;
  for (const LoggedFileOp& op : log.ops()) {
    // Logged numbers start at 1 and have no gaps.
    EXPECT_EQ(op.number, kinds.size() + 1);
    kinds.push_back(op.op);
  }
  EXPECT_EQ(kinds, (std::vector<FileOp>{FileOp::kCreate, FileOp::kWrite, FileOp::kSync, FileOp::kSetLength,
                                        FileOp::kLock, FileOp::kSyncDirectory, FileOp::kRename, FileOp::kRemove}));
  // Index 3 is the set_length operation, which logs its new length as the offset; index 6 is the
  // rename, logged with both source and target.
  EXPECT_EQ(log.ops()[3].offset, 4u);  // the new length
  EXPECT_EQ(log.ops()[6].path, dir.file("a"));
  EXPECT_EQ(log.ops()[6].target, dir.file("b"));
}

TEST(FaultSeam, FailAtNReturnsTheErrorAndSkipsTheOperation) {
  // Each n from 1 to 8 fails exactly step n, each in a fresh directory so earlier runs leave
  // nothing behind.
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    TempDir dir;
    Status failure;
    int failed;
    {
      ScopedFaultPlan plan({.fail_at = static_cast<uint64_t>(n)});
      failed = run_every_kind(dir, failure);
    }
    ASSERT_EQ(failed, n);
    EXPECT_TRUE(fails_with(failure, IoErrorKind::kInjected));
    // The failed operation was not done.
    switch (n) {
      case 1: EXPECT_FALSE(std::filesystem::exists(dir.file("a"))); break;
      // The write was skipped, so the newly created file stays empty.
      case 2: EXPECT_TRUE(contents(dir.file("a")).empty()); break;
      // set_length(4) was skipped, so all ten bytes remain.
      case 4: EXPECT_EQ(contents(dir.file("a")), bytes_of("0123456789")); break;
      case 7: EXPECT_FALSE(std::filesystem::exists(dir.file("b"))); break;
      case 8: EXPECT_TRUE(std::filesystem::exists(dir.file("c"))); break;
      // The two syncs and the lock leave nothing on disk that this test inspects.
      default: break;
    }
  }
}

TEST(FaultSeam, AFailedStreamingWriteLeavesThePosition) {
  TempDir dir;
  Result<File> file = File::create_new(dir.file("a"));
  ASSERT_TRUE(file.ok());
  ScopedFaultPlan plan({.fail_at = 1});
  EXPECT_TRUE(fails_with(file->write_all(bytes_of("abc")), IoErrorKind::kInjected));
  // A failed streaming write does not advance the stream position.
  EXPECT_EQ(file->position(), 0u);
  // fail_at names a single number: this retry is operation 2 and goes through.
  EXPECT_TRUE(file->write_all(bytes_of("abc")).ok());  // only the first one fails
  EXPECT_EQ(contents(dir.file("a")), bytes_of("abc"));
}

SORVANE_CHILD_ENTRY(write_twice_stopping_at_third_operation, path) {
  // Create is operation 1 and the first write is 2, so the process ends before the second write
  // runs.
  install_fault_plan({.stop_at = 3});
  Result<File> file = File::create_new(path);
  if (!file.ok()) return 1;
  (void)file->write_all(bytes_of("first "));
  (void)file->write_all(bytes_of("second"));
  return 0;
}

TEST(FaultSeam, StopAtNEndsTheProcessBeforeTheOperation) {
  TempDir dir;
  std::string path = dir.file("a");
  EXPECT_EQ(test_support::run_child("write_twice_stopping_at_third_operation", path), 77);
  // Only the first write reached the file.
  EXPECT_EQ(contents(path), bytes_of("first "));
}

// What a power loss keeps: the writes up to the last completed sync.
Bytes replay_until_last_sync(const std::vector<LoggedFileOp>& ops) {
  // end becomes the index of the last sync, and only operations before it are replayed; with no
  // sync, end stays 0 and the result is empty.
  size_t end = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].op == FileOp::kSync) end = i;
  }
  Bytes file;
  for (size_t i = 0; i < end; ++i) {
    const LoggedFileOp& op = ops[i];
    if (op.op == FileOp::kWrite) {
      // Grows the buffer to cover the write; any gap left by the resize is zero-filled, like the
      // hole a file reads back.
      if (file.size() < op.offset + op.size) file.resize(op.offset + op.size);
      std::copy(op.bytes.begin(), op.bytes.end(), file.begin() + static_cast<ptrdiff_t>(op.offset));
    } else if (op.op == FileOp::kSetLength) {
      // set_length logs its new length as the offset, so resizing to it either cuts or extends.
      file.resize(op.offset);
    }
  }
  return file;
}

TEST(FaultSeam, LogRecordsWritesAndSyncsInOrder) {
  TempDir dir;
  std::string path = dir.file("a");
  FileOpLog log;
  Bytes synced;
  {
    ScopedFaultPlan plan({.log = log.sink()});
    Result<File> file = File::create_new(path);
    ASSERT_TRUE(file.ok());
    // The first write puts "header--" at 0 through 7 and the second puts "body" at 8 through 11.
    // "HEAD" then overwrites 0 through 3, giving "HEADer--body". The positioned write does not
    // move the stream, so "lost" later lands at 12.
    ASSERT_TRUE(file->write_all(bytes_of("header--")).ok());
    ASSERT_TRUE(file->write_all(bytes_of("body")).ok());
    ASSERT_TRUE(file->write_all_at(0, bytes_of("HEAD")).ok());
    Bytes ignored(4);
    ASSERT_TRUE(file->read_exact_at(0, ignored).ok());  // reads are not counted by default
    ASSERT_TRUE(file->sync().ok());
    // Takes the on-disk contents right after the sync, so the replay can be compared with them.
    synced = contents(path);
    // This write comes after the sync, so it is logged but must not appear in the replay.
    ASSERT_TRUE(file->write_all(bytes_of("lost")).ok());
  }
  struct Expected {
    FileOp op;
    uint64_t offset;
    std::string bytes;
  };
  std::vector<Expected> expected = {{FileOp::kCreate, 0, ""},        {FileOp::kWrite, 0, "header--"},
                                    {FileOp::kWrite, 8, "body"},     {FileOp::kWrite, 0, "HEAD"},
                                    {FileOp::kSync, 0, ""},          {FileOp::kWrite, 12, "lost"}};
  ASSERT_EQ(log.ops().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const LoggedFileOp& op = log.ops()[i];
    EXPECT_EQ(op.number, i + 1);
    EXPECT_EQ(op.op, expected[i].op) << i;
    EXPECT_EQ(op.path, path);
    EXPECT_EQ(op.offset, expected[i].offset) << i;
    EXPECT_EQ(op.bytes, bytes_of(expected[i].bytes)) << i;
    EXPECT_EQ(op.size, expected[i].bytes.size()) << i;
  }
  EXPECT_EQ(replay_until_last_sync(log.ops()), synced);
  EXPECT_EQ(synced, bytes_of("HEADer--body"));
}

TEST(FaultSeam, CountsOpensAndReadsWhenAsked) {
  TempDir dir;
  write_contents(dir.file("a"), "abcd");
  FileOpLog log;
  {
    // With count_reads set, the open and the read are logged alongside the mutating operations.
    ScopedFaultPlan plan({.count_reads = true, .log = log.sink()});
    Result<File> file = File::open_read(dir.file("a"));
    ASSERT_TRUE(file.ok());
    Bytes out(2);
    ASSERT_TRUE(file->read_exact_at(1, out).ok());
  }
  ASSERT_EQ(log.ops().size(), 2u);
  EXPECT_EQ(log.ops()[0].op, FileOp::kOpen);
  EXPECT_EQ(log.ops()[1].op, FileOp::kRead);
  EXPECT_EQ(log.ops()[1].offset, 1u);
  EXPECT_EQ(log.ops()[1].size, 2u);

  // With reads counted, the open itself is operation 1, so it is the one that fails.
  ScopedFaultPlan plan({.fail_at = 1, .count_reads = true});
  EXPECT_TRUE(fails_with(File::open_read(dir.file("a")).status(), IoErrorKind::kInjected));
}

TEST(FaultSeam, NothingIsCountedWithoutAPlan) {
  TempDir dir;
  {
    // This plan ends at once, before any file operation.
    ScopedFaultPlan plan({.fail_at = 2});
  }
  // The plan is gone: the second operation is not failed.
  Result<File> file = File::create_new(dir.file("a"));
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->write_all(bytes_of("x")).ok());

  // A plan with empty options counts operations but neither fails nor logs them.
  ScopedFaultPlan plan({});
  EXPECT_EQ(plan.ops_counted(), 0u);  // a new plan starts counting afresh
  EXPECT_TRUE(file->sync().ok());
  EXPECT_EQ(plan.ops_counted(), 1u);
}

}  // namespace
}  // namespace sorvane::platform
