// The temporary file of a fresh build: `<target>.tmp` exactly, created
// exclusively and held locked; a leftover nobody holds is removed (a
// symbolic link there too, never followed); one that another writer holds
// is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "os_support.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "temp_dir.h"

namespace sorvane::platform {
namespace {

using namespace testing;

// Sorted, so a test can compare the listing with an expected vector whatever order the directory
// iterator yields.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The claim must land at exactly the target name plus ".tmp", start empty, and not create the
// target itself.
TEST(TempClaim, IsTheTargetNameWithTmpAndHeldLocked) {
  TempDir dir;
  std::string target = dir.file("out.sorvane");
  Result<TempFile> claimed = claim_temp_beside(target);
  ASSERT_TRUE(claimed.ok()) << claimed.status().message();
  EXPECT_EQ(claimed->path, target + ".tmp");
  EXPECT_EQ(claimed->file.path(), target + ".tmp");
  EXPECT_EQ(*claimed->file.length(), 0u);
  EXPECT_FALSE(std::filesystem::exists(target));

  // A second open is a separate open file description, so its try-lock meets the claim's lock as
  // another writer's would.
  Result<File> other = File::open_read(claimed->path);
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(fails_with(other->try_lock_exclusive(), IoErrorKind::kLocked));

  // While it is held a second claim is refused and changes nothing.
  ASSERT_TRUE(claimed->file.write_all(bytes_of("partial")).ok());
  // While the first claim holds its lock, a second claim fails with kLocked and leaves the
  // "partial" bytes already written untouched.
  EXPECT_TRUE(fails_with(claim_temp_beside(target).status(), IoErrorKind::kLocked));
  EXPECT_EQ(contents(claimed->path), bytes_of("partial"));
  // A target whose directory does not exist is reported as kNotFound.
  EXPECT_TRUE(fails_with(claim_temp_beside(dir.file("no/such/dir/out")).status(), IoErrorKind::kNotFound));
}

// A leftover ".tmp" that no one has locked is replaced by a fresh empty file, and no other name is
// left in the directory.
TEST(TempClaim, RemovesALeftoverThatNobodyHolds) {
  TempDir dir;
  std::string target = dir.file("out.sorvane");
  write_contents(target + ".tmp", "left by a build that died");
  Result<TempFile> claimed = claim_temp_beside(target);
  ASSERT_TRUE(claimed.ok()) << claimed.status().message();
  EXPECT_EQ(*claimed->file.length(), 0u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.sorvane.tmp"});
}

TEST(TempClaim, RemovesASymbolicLinkWithoutFollowingIt) {
  SORVANE_SKIP_WITHOUT_SYMLINKS();
  // Covers a link to an existing file and a dangling link, which would make a followed create
  // produce the victim.
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    TempDir dir;
    std::string target = dir.file("out.sorvane");
    std::string victim = dir.file("victim");
    if (!dangling) write_contents(victim, "kept");
    std::filesystem::create_symlink(victim, target + ".tmp");
    Result<TempFile> claimed = claim_temp_beside(target);
    ASSERT_TRUE(claimed.ok()) << claimed.status().message();
    EXPECT_FALSE(std::filesystem::is_symlink(target + ".tmp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(target + ".tmp"));
    if (dangling) {
      // The dangling link's target must still not exist, so the claim created nothing through the
      // link.
      EXPECT_FALSE(std::filesystem::exists(victim));
    } else {
      EXPECT_EQ(contents(victim), bytes_of("kept"));
    }
  }
}

TEST(TempClaim, ALeftoverThatIsNoFileIsReported) {
  TempDir dir;
  std::string target = dir.file("out.sorvane");
  std::filesystem::create_directory(target + ".tmp");
  // A directory at the temporary name is reported as kNotRegularFile rather than removed.
  EXPECT_TRUE(fails_with(claim_temp_beside(target).status(), IoErrorKind::kNotRegularFile));
  EXPECT_TRUE(std::filesystem::is_directory(target + ".tmp"));
}

// A failure of any one step leaves no file of its own behind.
TEST(TempClaim, AFailedStepLeavesNothingOfItsOwn) {
  for (bool leftover : {false, true}) {
    TempDir dir;
    std::string target = dir.file("out.sorvane");
    uint64_t steps = 0;
    {
      if (leftover) write_contents(target + ".tmp", "old");
      ScopedFaultPlan counting({});
      ASSERT_TRUE(claim_temp_beside(target).ok());
      steps = counting.ops_counted();
    }
    // A clean claim counts 2 steps. A leftover adds the failed exclusive create, the lock of the
    // leftover and its removal, giving 5, so each step number from 1 to 5 is failed in turn below.
    ASSERT_EQ(steps, leftover ? 5u : 2u);  // [create, lock, remove,] create, lock
    for (uint64_t n = 1; n <= steps; ++n) {
      SCOPED_TRACE("failing step " + std::to_string(n) + (leftover ? " after a leftover" : ""));
      // Each round rebuilds the starting state, since the previous round's injected failure may
      // have left or removed files.
      std::filesystem::remove(target + ".tmp");
      if (leftover) write_contents(target + ".tmp", "old");
      Status failed;
      {
        ScopedFaultPlan plan({.fail_at = n});
        failed = claim_temp_beside(target).status();
      }
      EXPECT_TRUE(fails_with(failed, IoErrorKind::kInjected));
      std::vector<std::string> left = names_in(dir.path());
      // With a leftover, a failure before its removal leaves just the old file, which must still
      // hold "old". Any other single name or extra file means the claim left something of its own.
      if (leftover && left.size() == 1) {
        EXPECT_EQ(contents(target + ".tmp"), bytes_of("old"));  // not reached yet
      } else {
        EXPECT_TRUE(left.empty()) << left.size();
      }
    }
  }
}

}  // namespace
}  // namespace sorvane::platform
