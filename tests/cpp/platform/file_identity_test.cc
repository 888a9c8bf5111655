// Which file a handle or a path names: identities, duplicated handles that
// share a lock, opens that refuse symbolic links, and removal only of the
// file one holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os_support.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "temp_dir.h"

namespace sorvane::platform {
namespace {

using namespace testing;

TEST(FileIdentity, FollowsTheFileNotTheName) {
#ifdef _WIN32
  GTEST_SKIP() << "open under Wine: the name a file was renamed to does not give the open handle's identity; "
                  "and the test makes symbolic links";
#endif
  TempDir dir;
  std::string a = dir.file_holding("a", "1");
  std::string b = dir.file_holding("b", "2");
  Result<File> file = File::open_read(a);
  ASSERT_TRUE(file.ok());
  Result<FileIdentity> id = file->identity();
  ASSERT_TRUE(id.ok());
  // The identity of the name that was opened equals the handle's identity; a different file's
  // identity does not.
  EXPECT_EQ(*path_identity(a, FollowLinks::kYes), *id);
  EXPECT_NE(*path_identity(b, FollowLinks::kYes), *id);
  EXPECT_TRUE(path_names(a, *file, FollowLinks::kYes));
  EXPECT_FALSE(path_names(b, *file, FollowLinks::kYes));

  // Renamed away, the handle keeps its identity and the name loses it.
  std::filesystem::rename(a, dir.file("moved"));
  EXPECT_FALSE(path_names(a, *file, FollowLinks::kYes));
  EXPECT_TRUE(path_names(dir.file("moved"), *file, FollowLinks::kYes));
  // After this rename, b's file sits under the name a, yet path_names still says no because it
  // compares identities, not names.
  std::filesystem::rename(b, a);
  EXPECT_FALSE(path_names(a, *file, FollowLinks::kYes));
  // A missing path reports kNotFound rather than a mismatch.
  EXPECT_TRUE(fails_with(path_identity(dir.file("none"), FollowLinks::kYes).status(), IoErrorKind::kNotFound));

  // A link names its target when followed, and itself when not.
  std::filesystem::create_symlink(dir.file("moved"), dir.file("link"));
  EXPECT_TRUE(path_names(dir.file("link"), *file, FollowLinks::kYes));
  EXPECT_FALSE(path_names(dir.file("link"), *file, FollowLinks::kNo));
}

TEST(FileIdentity, DuplicateSharesTheLockUntilEveryHandleIsClosed) {
  TempDir dir;
  std::string path = dir.file_holding("a", "abc");
  Result<File> first = File::open_read_write(path);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->try_lock_exclusive().ok());
  // seek moves only the first handle; the duplicate starts at position 0, so its write lands at
  // offset 0 and turns "abc" into "Xbc".
  first->seek(2);
  Result<File> copy = first->duplicate();
  ASSERT_TRUE(copy.ok()) << copy.status().message();
  EXPECT_EQ(copy->position(), 0u);
  EXPECT_EQ(*copy->identity(), *first->identity());
  ASSERT_TRUE(copy->write_all(bytes_of("X")).ok());
  EXPECT_EQ(contents(path), bytes_of("Xbc"));

  Result<File> other = File::open_read(path);
  ASSERT_TRUE(other.ok());
  // Closing one of the two handles does not release the shared lock.
  ASSERT_TRUE(first->close().ok());
  EXPECT_TRUE(fails_with(other->try_lock_exclusive(), IoErrorKind::kLocked));  // the copy still holds it
  ASSERT_TRUE(copy->close().ok());
  // Once both handles are closed, another handle can take the lock.
  EXPECT_TRUE(other->try_lock_exclusive().ok());
}

TEST(FileIdentity, OpenWithoutFollowingRefusesSymbolicLinks) {
  SORVANE_SKIP_WITHOUT_SYMLINKS();
  TempDir dir;
  std::string file = dir.file_holding("file", "x");
  std::filesystem::create_symlink(file, dir.file("link"));
  // The dangling link points at a name that does not exist, yet it is still refused as a link
  // rather than reported as not found.
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  EXPECT_TRUE(File::open_read_no_follow(file).ok());
  EXPECT_TRUE(fails_with(File::open_read_no_follow(dir.file("link")).status(), IoErrorKind::kSymbolicLink));
  EXPECT_TRUE(fails_with(File::open_read_no_follow(dir.file("dangling")).status(), IoErrorKind::kSymbolicLink));
  EXPECT_TRUE(fails_with(File::open_read_no_follow(dir.file("nowhere")).status(), IoErrorKind::kNotFound));
  EXPECT_TRUE(fails_with(File::open_read_no_follow(dir.path()).status(), IoErrorKind::kNotRegularFile));
}

TEST(FileIdentity, RemovesOnlyTheFileItHolds) {
  SORVANE_SKIP_WITHOUT_SYMLINKS();
  TempDir dir;
  std::string path = dir.file_holding("a", "mine");
  Result<File> held = File::open_read(path);
  ASSERT_TRUE(held.ok());

  // Another file under the name is left alone, and so is a link to ours.
  std::filesystem::rename(path, dir.file("aside"));
  write_contents(path, "theirs");
  // A different file under the name is refused with kOther and left in place.
  EXPECT_TRUE(fails_with(remove_file_if_held(path, *held), IoErrorKind::kOther));
  EXPECT_EQ(contents(path), bytes_of("theirs"));
  std::filesystem::remove(path);
  std::filesystem::create_symlink(dir.file("aside"), path);
  // A symbolic link whose target is the held file is refused as well, and the link stays.
  EXPECT_TRUE(fails_with(remove_file_if_held(path, *held), IoErrorKind::kOther));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  std::filesystem::remove(path);
  // With nothing under the name, the result is kNotFound.
  EXPECT_TRUE(fails_with(remove_file_if_held(path, *held), IoErrorKind::kNotFound));

  // Under its current name the held file is removed.
  ASSERT_TRUE(remove_file_if_held(dir.file("aside"), *held).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.file("aside")));
}

}  // namespace
}  // namespace sorvane::platform
