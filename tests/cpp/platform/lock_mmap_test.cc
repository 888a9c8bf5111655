#include <gtest/gtest.h>

#include <string>

#include <filesystem>

#include "platform/fault.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "platform/mmap.h"
#include "temp_dir.h"

namespace sorvane::platform {
namespace {

using namespace testing;

// flock locks belong to an open file description, so two opens of one path
// in this process stand for two processes.
TEST(Lock, IsExclusiveUntilUnlockedOrClosed) {
  TempDir dir;
  std::string path = dir.file_holding("a", "x");
  Result<File> first = File::open_read_write(path);
  Result<File> second = File::open_read_write(path);
  ASSERT_TRUE(first.ok() && second.ok());

  ASSERT_TRUE(first->try_lock_exclusive().ok());
  EXPECT_TRUE(fails_with(second->try_lock_exclusive(), IoErrorKind::kLocked));
  ASSERT_TRUE(first->unlock().ok());
  ASSERT_TRUE(second->try_lock_exclusive().ok());
  EXPECT_TRUE(fails_with(first->try_lock_exclusive(), IoErrorKind::kLocked));

  ASSERT_TRUE(second->close().ok());
  EXPECT_TRUE(first->try_lock_exclusive().ok());

  // A read-only handle can hold the lock too.
  Result<File> reader = File::open_read(path);
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(fails_with(reader->try_lock_exclusive(), IoErrorKind::kLocked));
  first = File();  // dropping the holder releases it
  EXPECT_TRUE(reader->try_lock_exclusive().ok());
}

TEST(MappedFile, EmptyFileGivesAnEmptyMap) {
  TempDir dir;
  Result<File> file = File::open_read(dir.file_holding("empty", ""));
  ASSERT_TRUE(file.ok());
  Result<MappedFile> map = MappedFile::map(*file);
  ASSERT_TRUE(map.ok()) << map.status().message();
  EXPECT_EQ(map->size(), 0u);
  EXPECT_TRUE(map->bytes().empty());
}

TEST(MappedFile, MapsTheWholeFileAndOutlivesIt) {
  TempDir dir;
  std::string text(100000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + 3);
  write_contents(dir.file("a"), text);
  MappedFile kept;
  {
    Result<File> file = File::open_read(dir.file("a"));
    ASSERT_TRUE(file.ok());
    Result<MappedFile> map = MappedFile::map(*file);
    ASSERT_TRUE(map.ok()) << map.status().message();
    kept = std::move(map).value();
  }
  ASSERT_EQ(kept.size(), text.size());
  EXPECT_EQ(Bytes(kept.bytes().begin(), kept.bytes().end()), bytes_of(text));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kept.bytes().data()) % 4096, 0u);

  MappedFile moved(std::move(kept));
  EXPECT_TRUE(kept.bytes().empty());  // NOLINT(bugprone-use-after-move): moved-from map is empty
  EXPECT_EQ(moved.size(), text.size());
}

// Only the prefix asked for is mapped, so a file cut behind it cannot fault
// a reader of the map.
TEST(MappedFile, MapsAPrefixAndPassesTheSeamAsAMap) {
  TempDir dir;
  std::string text(3 * 4096 + 10, 'x');
  text.replace(0, 5, "start");
  write_contents(dir.file("a"), text);
  Result<File> file = File::open_read(dir.file("a"));
  ASSERT_TRUE(file.ok());
  FileOpLog log;
  Result<MappedFile> map = [&] {
    ScopedFaultPlan plan({.count_reads = true, .log = log.sink()});
    return MappedFile::map_prefix(*file, 4096 + 8);
  }();
  ASSERT_TRUE(map.ok()) << map.status().message();
  EXPECT_EQ(map->size(), 4096u + 8);
  EXPECT_EQ(Bytes(map->bytes().begin(), map->bytes().begin() + 5), bytes_of("start"));
  ASSERT_EQ(log.ops().size(), 1u);
  EXPECT_EQ(log.ops()[0].op, FileOp::kMap);
  EXPECT_EQ(log.ops()[0].offset, 4096u + 8);
  // Cut below the file's old end but not below the prefix: the map reads on.
  std::filesystem::resize_file(dir.file("a"), 4096 + 8);
  EXPECT_EQ(map->bytes().back(), 'x');
  // Without count_reads a map is not counted, and with a failure planned
  // for it, it is refused.
  {
    ScopedFaultPlan plan({});
    ASSERT_TRUE(MappedFile::map(*file).ok());
    EXPECT_EQ(plan.ops_counted(), 0u);
  }
  ScopedFaultPlan failing({.fail_at = 1, .count_reads = true});
  EXPECT_TRUE(fails_with(MappedFile::map_prefix(*file, 16).status(), IoErrorKind::kInjected));
}

TEST(FileReader, ReadsThroughThePositionedInterface) {
  TempDir dir;
  Result<File> file = File::open_read(dir.file_holding("a", "0123456789"));
  ASSERT_TRUE(file.ok());
  FileReader reader(*file);
  PositionedReader& positioned = reader;
  EXPECT_EQ(*positioned.length(), 10u);
  Bytes out(3);
  ASSERT_TRUE(positioned.read_exact(7, out).ok());
  EXPECT_EQ(out, bytes_of("789"));
  EXPECT_TRUE(fails_with(positioned.read_exact(8, out), IoErrorKind::kUnexpectedEof));
}

}  // namespace
}  // namespace sorvane::platform
