#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "child_process.h"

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

SORVANE_CHILD_ENTRY(try_lock_in_child, path) {
  Result<File> file = File::open_read_write(path);
  if (!file.ok()) return 4;
  Status locked = file->try_lock_exclusive();
  if (locked.ok()) return 0;
  return io_error_kind(locked) == IoErrorKind::kLocked ? 3 : 5;
}

// Another process meets the lock as a second open of this one does.
TEST(Lock, ExcludesAnotherProcessUntilReleased) {
  TempDir dir;
  std::string path = dir.file_holding("a", "x");
  Result<File> holder = File::open_read(path);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->try_lock_exclusive().ok());
  EXPECT_EQ(test_support::run_child("try_lock_in_child", path), 3);
  ASSERT_TRUE(holder->unlock().ok());
  EXPECT_EQ(test_support::run_child("try_lock_in_child", path), 0);  // and its end released it
  EXPECT_TRUE(holder->try_lock_exclusive().ok());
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
#ifndef _WIN32
  // Cut below the file's old end but not below the prefix: the map reads on.
  // (Windows refuses to cut a file that has a view mapped.)
  std::filesystem::resize_file(dir.file("a"), 4096 + 8);
  EXPECT_EQ(map->bytes().back(), 'x');
#endif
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

SORVANE_CHILD_ENTRY(rename_in_child, paths) {
  size_t cut = paths.find('\n');
  return rename_replacing(paths.substr(0, cut), paths.substr(cut + 1)).ok() ? 0 : 1;
}

std::string mapped_text(const MappedFile& map) { return std::string(map.bytes().begin(), map.bytes().end()); }

// As a fresh build replaces an archive that a reader has open and mapped:
// the name takes the new file at once, the reader goes on reading the old
// one, and nothing of the old file stays behind once the reader is gone
// (Windows keeps it under an aside name while it is mapped, where the
// system refuses to delete a mapped file).
TEST(MappedFile, ReaderKeepsTheOldFileWhenAnotherProcessReplacesIt) {
  TempDir dir;
  std::string target = dir.file_holding("archive", "old archive");
  std::string fresh = dir.file_holding("archive.tmp", "new archive!");
  {
    Result<File> reader = File::open_read(target);
    ASSERT_TRUE(reader.ok());
    Result<MappedFile> map = MappedFile::map(*reader);
    ASSERT_TRUE(map.ok()) << map.status().message();
    Result<File> mapped_only = File::open_read(target);
    ASSERT_TRUE(mapped_only.ok());
    Result<MappedFile> second = MappedFile::map(*mapped_only);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(mapped_only->close().ok());  // one reader keeps only its map

    EXPECT_EQ(test_support::run_child("rename_in_child", fresh + "\n" + target), 0);
    EXPECT_EQ(contents(target), bytes_of("new archive!"));
    EXPECT_EQ(mapped_text(*map), "old archive");
    EXPECT_EQ(mapped_text(*second), "old archive");
    Bytes through_handle(11);
    ASSERT_TRUE(reader->read_exact_at(0, through_handle).ok());
    EXPECT_EQ(through_handle, bytes_of("old archive"));

    Result<File> later = File::open_read(target);
    ASSERT_TRUE(later.ok());
    Result<MappedFile> later_map = MappedFile::map(*later);
    ASSERT_TRUE(later_map.ok());
    EXPECT_EQ(mapped_text(*later_map), "new archive!");
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name != "archive" && name.rfind("archive.old.", 0) != 0) left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace sorvane::platform
