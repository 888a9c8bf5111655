/*
 * Tests File and the path helpers beside it inside a temporary directory. It covers how each open
 * mode treats existing, missing, non-regular, FIFO and NUL-bearing paths. It checks positioned
 * writes and reads against the stream position, which only streaming writes and seek move, along
 * with short reads, set_length, rename, remove, directory sync and parent_directory. Failures are
 * checked by IoErrorKind through fails_with, and some messages against the system's own error
 * text. POSIX-only tests read /proc/self/fd to inspect the flags on the descriptors the layer
 * opened.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "os_support.h"
#include "platform/io_error.h"
#include "temp_dir.h"

namespace sorvane::platform {
namespace {

using namespace testing;

TEST(File, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
  TempDir dir;
  std::string path = dir.file_holding("a", "kept");
  // create_new on a name that already exists fails and leaves the old contents untouched.
  Result<File> again = File::create_new(path);
  EXPECT_TRUE(fails_with(again.status(), IoErrorKind::kAlreadyExists));
  EXPECT_EQ(contents(path), bytes_of("kept"));

  Result<File> fresh = File::create_new(dir.file("b"));
  ASSERT_TRUE(fresh.ok()) << fresh.status().message();
  EXPECT_EQ(fresh->path(), dir.file("b"));
  EXPECT_EQ(*fresh->length(), 0u);
}

TEST(File, OpeningAMissingFileCreatesNothing) {
  TempDir dir;
  std::string path = dir.file("missing");
  // Neither open mode creates a missing file, as the exists check afterwards confirms.
  EXPECT_TRUE(fails_with(File::open_read_write(path).status(), IoErrorKind::kNotFound));
  EXPECT_TRUE(fails_with(File::open_read(path).status(), IoErrorKind::kNotFound));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The system's own text, for the archive layer to wrap.
  EXPECT_EQ(File::open_read(path).status().message(), os_error_text(test_support::not_found_code()));
}

TEST(File, OpenReadWriteNeitherCreatesNorTruncates) {
  TempDir dir;
  std::string path = dir.file_holding("a", "0123456789");
  Result<File> file = File::open_read_write(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file->length(), 10u);
  // Writing "ab" at offset 2 overwrites bytes 2 and 3 in place, so "0123456789" becomes
  // "01ab456789" and the length stays 10.
  ASSERT_TRUE(file->write_all_at(2, bytes_of("ab")).ok());
  EXPECT_EQ(contents(path), bytes_of("01ab456789"));
}

TEST(File, PositionedWritesAndReadsRoundTrip) {
  TempDir dir;
  Result<File> file = File::create_new(dir.file("a"));
  ASSERT_TRUE(file.ok());
  // The write at 6 comes first and leaves bytes 0 to 5 unwritten; "hello" then fills 0 to 4,
  // leaving byte 5 as a zero gap, and the length is 6 + 5 = 11.
  ASSERT_TRUE(file->write_all_at(6, bytes_of("world")).ok());
  ASSERT_TRUE(file->write_all_at(0, bytes_of("hello")).ok());
  EXPECT_EQ(*file->length(), 11u);

  Bytes all(11);
  ASSERT_TRUE(file->read_exact_at(0, all).ok());
  EXPECT_EQ(all, bytes_of(std::string_view("hello\0world", 11)));  // the gap reads as zero
  Bytes middle(3);
  // Bytes 4 to 6 are "o", the zero gap and "w".
  ASSERT_TRUE(file->read_exact_at(4, middle).ok());
  EXPECT_EQ(middle, bytes_of(std::string_view("o\0w", 3)));
}

TEST(File, StreamingWritesKeepTheirOwnPosition) {
  TempDir dir;
  Result<File> file = File::create_new(dir.file("a"));
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->write_all(bytes_of("abc")).ok());
  // A positioned write elsewhere does not move the stream.
  ASSERT_TRUE(file->write_all_at(10, bytes_of("Z")).ok());
  // The stream continues after "abc" at 3, so "def" fills 3 to 5 and the position becomes 6.
  ASSERT_TRUE(file->write_all(bytes_of("def")).ok());
  EXPECT_EQ(file->position(), 6u);
  // seek(1) places "X" over the "b", and the position becomes 2.
  file->seek(1);
  ASSERT_TRUE(file->write_all(bytes_of("X")).ok());
  EXPECT_EQ(file->position(), 2u);
  // The zero bytes at 6 to 9 lie between "def" and the positioned "Z" at 10, for 11 bytes in all.
  EXPECT_EQ(contents(file->path()), bytes_of(std::string_view("aXcdef\0\0\0\0Z", 11)));
}

TEST(File, ReadingPastTheEndFailsAsAShortRead) {
  TempDir dir;
  std::string path = dir.file_holding("a", "0123456789");
  Result<File> file = File::open_read(path);
  ASSERT_TRUE(file.ok());
  struct Case {
    uint64_t offset;
    size_t size;
    bool fills;
  };
  // Against a ten-byte file: 10+0 is an empty read at the end and succeeds; 6+5 and 10+1 pass the
  // end by one byte; and 2^64 - 2 plus 4 would wrap past zero in 64-bit arithmetic.
  for (Case c : {Case{0, 10, true}, Case{10, 0, true}, Case{6, 4, true}, Case{6, 5, false}, Case{10, 1, false},
                 Case{1000, 1, false}, Case{~uint64_t{0} - 1, 4, false}}) {
    Bytes out(c.size);
    Status read = file->read_exact_at(c.offset, out);
    if (c.fills) {
      EXPECT_TRUE(read.ok()) << c.offset << "+" << c.size << ": " << read.message();
    } else if (c.offset < (uint64_t{1} << 40)) {
      EXPECT_TRUE(fails_with(read, IoErrorKind::kUnexpectedEof)) << c.offset << "+" << c.size;
      EXPECT_EQ(read.message(), "failed to fill whole buffer");
    } else {
      EXPECT_FALSE(read.ok()) << c.offset << "+" << c.size;
    }
  }
}

TEST(File, WritesToAReadOnlyFileFail) {
  TempDir dir;
  std::string path = dir.file_holding("a", "abc");
  Result<File> file = File::open_read(path);
  ASSERT_TRUE(file.ok());
  Status write = file->write_all_at(0, bytes_of("x"));
  EXPECT_FALSE(write.ok());
  // The failure carries Code::kIo and the system's text for writing through a read-only handle,
  // and the file keeps "abc".
  EXPECT_EQ(write.code(), Code::kIo);
  EXPECT_EQ(write.message(), os_error_text(test_support::write_on_read_only_code()));
  EXPECT_EQ(contents(path), bytes_of("abc"));
}

TEST(File, SetLengthCutsAndExtends) {
  TempDir dir;
  Result<File> file = File::create_new(dir.file("a"));
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->write_all(bytes_of("0123456789")).ok());
  ASSERT_TRUE(file->set_length(4).ok());
  EXPECT_EQ(*file->length(), 4u);
  EXPECT_EQ(file->position(), 10u);  // left where it was
  ASSERT_TRUE(file->set_length(6).ok());
  // Extending from 4 to 6 bytes adds zero bytes at the end.
  EXPECT_EQ(contents(file->path()), bytes_of(std::string_view("0123\0\0", 6)));
  ASSERT_TRUE(file->sync().ok());
}

TEST(File, RenameReplacesTheTarget) {
  TempDir dir;
  std::string from = dir.file("new");
  std::string to = dir.file("old");
  write_contents(from, "new bytes");
  write_contents(to, "old");
  ASSERT_TRUE(rename_replacing(from, to).ok());
  EXPECT_EQ(contents(to), bytes_of("new bytes"));
  EXPECT_FALSE(std::filesystem::exists(from));
  // The source is already gone, so a second rename fails with kNotFound.
  EXPECT_TRUE(fails_with(rename_replacing(from, to), IoErrorKind::kNotFound));
  ASSERT_TRUE(rename_replacing(to, dir.file("fresh")).ok());  // onto no file
  EXPECT_EQ(contents(dir.file("fresh")), bytes_of("new bytes"));
}

TEST(File, RemoveFile) {
  TempDir dir;
  std::string path = dir.file_holding("a", "x");
  ASSERT_TRUE(remove_file(path).ok());
  EXPECT_FALSE(std::filesystem::exists(path));
  // A second removal of the same name reports kNotFound.
  EXPECT_TRUE(fails_with(remove_file(path), IoErrorKind::kNotFound));
}

TEST(File, SyncDirectory) {
  TempDir dir;
  write_contents(dir.file("a"), "x");
  EXPECT_TRUE(sync_directory(dir.path()).ok());
  // parent_directory of a file inside dir gives dir, which syncs too.
  EXPECT_TRUE(sync_directory(parent_directory(dir.file("a"))).ok());
#ifndef _WIN32
  // Windows has no way to sync a directory and needs none: nothing is opened there.
  EXPECT_TRUE(fails_with(sync_directory(dir.file("missing")), IoErrorKind::kNotFound));
  EXPECT_FALSE(sync_directory(dir.file("a")).ok());  // not a directory
#endif
}

TEST(File, ParentDirectory) {
  struct Case {
    const char* path;
    const char* parent;
  };
  // A bare name and the empty string give ".", doubled separators collapse, a trailing separator
  // is dropped so "dir/" gives "dir", and a file at the root gives "/".
  for (Case c : {Case{"a", "."}, Case{"dir/a", "dir"}, Case{"/a", "/"}, Case{"/x/y/a", "/x/y"},
                 Case{"x//a", "x"}, Case{"", "."}, Case{"dir/", "dir"}}) {
    EXPECT_EQ(parent_directory(c.path), c.parent) << c.path;
  }
}

TEST(File, DirectoriesAndDevicesAreRefused) {
  TempDir dir;
  EXPECT_TRUE(fails_with(File::open_read(dir.path()).status(), IoErrorKind::kNotRegularFile));
  EXPECT_TRUE(fails_with(File::open_read_write(dir.path()).status(), IoErrorKind::kNotRegularFile));
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  // A device is refused as not a regular file, just like a directory.
  EXPECT_TRUE(fails_with(File::open_read(device).status(), IoErrorKind::kNotRegularFile));
  write_contents(dir.file("plain"), "x");
  EXPECT_TRUE(is_regular_file(dir.file("plain")));
  EXPECT_FALSE(is_regular_file(dir.path()));
  // A missing path gives false rather than an error.
  EXPECT_FALSE(is_regular_file(dir.file("missing")));
}

TEST(File, FifosAreRefusedWithoutBlocking) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs are POSIX files; Windows named pipes live outside the file system";
#else
  TempDir dir;
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A blocking open of a FIFO without a writer would hang here.
  EXPECT_TRUE(fails_with(File::open_read(fifo).status(), IoErrorKind::kNotRegularFile));
  EXPECT_TRUE(fails_with(File::open_read_write(fifo).status(), IoErrorKind::kNotRegularFile));
  // create_new finds the name taken and reports kAlreadyExists, not a regular-file error.
  EXPECT_TRUE(fails_with(File::create_new(fifo).status(), IoErrorKind::kAlreadyExists));
  EXPECT_FALSE(is_regular_file(fifo));
#endif
}

TEST(File, OpenedRegularFilesBlockAsUsual) {
#ifdef _WIN32
  GTEST_SKIP() << "O_NONBLOCK is a POSIX descriptor flag; Windows opens never block on a file";
#else
  // O_NONBLOCK, used to open safely, is cleared again for a regular file.
  TempDir dir;
  Result<File> file = File::open_read(dir.file_holding("a", "x"));
  ASSERT_TRUE(file.ok());
  // Finds the descriptor whose link target is the opened file and checks that O_NONBLOCK is clear
  // on it.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // An entry whose link cannot be read returns an empty path with ec set, so it simply fails to
    // match.
    if (std::filesystem::read_symlink(entry.path(), ec) != dir.file("a")) continue;
    int fd = std::stoi(entry.path().filename().string());
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  }
#endif
}

TEST(File, PathsWithANulByteAreRefused) {
  TempDir dir;
  write_contents(dir.file("a"), "x");
  // The name is a's path followed by a NUL and "b"; if the NUL ended the name, these calls would
  // reach a, so a must still exist afterwards.
  std::string cut = dir.file("a") + std::string(1, '\0') + "b";
  EXPECT_FALSE(File::open_read(cut).ok());
  EXPECT_FALSE(File::create_new(cut).ok());
  EXPECT_FALSE(remove_file(cut).ok());
  EXPECT_TRUE(std::filesystem::exists(dir.file("a")));
}

// Every descriptor the layer holds is closed in child processes.
TEST(File, DescriptorsAreCloseOnExec) {
#ifdef _WIN32
  GTEST_SKIP() << "reads /proc/self/fd; Windows handles are made without inheritance by default";
#else
  TempDir dir;
  write_contents(dir.file("read"), "x");
  write_contents(dir.file("write"), "x");
  Result<File> reading = File::open_read(dir.file("read"));
  Result<File> writing = File::open_read_write(dir.file("write"));
  Result<File> created = File::create_new(dir.file("created"));
  // The temp file is claimed in dir, next to a target that does not exist, and is duplicated
  // below.
  Result<TempFile> temp = claim_temp_beside(dir.file("target"));
  ASSERT_TRUE(reading.ok() && writing.ok() && created.ok() && temp.ok());
  Result<File> duplicate = temp->file.duplicate();
  ASSERT_TRUE(duplicate.ok());

  // Five descriptors are expected: the three opens, the temp file and its duplicate.
  int found = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    // Only descriptors that point at a direct child of dir are counted, which skips the test
    // process's own descriptors.
    if (ec || target.parent_path() != dir.path()) continue;
    int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
    ++found;
  }
  EXPECT_EQ(found, 5);
#endif
}

TEST(File, MovedFilesCloseOnce) {
  TempDir dir;
  Result<File> created = File::create_new(dir.file("a"));
  ASSERT_TRUE(created.ok());
  // Moves the File out of the Result, so the Result no longer holds the open handle.
  File moved = std::move(created).value();
  File other;
  EXPECT_FALSE(other.is_open());
  other = std::move(moved);
  EXPECT_FALSE(moved.is_open());  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
  ASSERT_TRUE(other.write_all(bytes_of("ok")).ok());
  EXPECT_TRUE(other.close().ok());
  // After close the handle reports not open, and the file keeps what was written.
  EXPECT_FALSE(other.is_open());
  EXPECT_TRUE(other.close().ok());  // closing twice is harmless
  EXPECT_EQ(contents(dir.file("a")), bytes_of("ok"));
}

}  // namespace
}  // namespace sorvane::platform
