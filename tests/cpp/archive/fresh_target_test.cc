// A fresh build among other writers: its temporary file is `<target>.tmp`,
// held locked while it is written, so a second build of the target is
// refused, a leftover of a build that died is cleared away (a symbolic link
// there too, never followed) and nothing is left once a build completes; the
// target is replaced only under its lock, whatever was moved onto it; a
// target that cannot be opened for that lock is left to the rename; the
// temporary file is its owner's alone until it takes the permissions of the
// file it replaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "archive/archive_writer.h"
#include "archive/buffered_builder.h"
#include "archive/errors.h"
#include "archive_fixture.h"
#include "platform/fault.h"
#include "fresh_build_fixture.h"
#include "os_support.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using readback::keys_of;
using readback::ScratchDir;
using namespace fresh_build;

std::vector<std::string> keys_like(int docs, const std::string& word) {
  std::vector<std::string> keys;
  for (int i = 0; i < docs; ++i) keys.push_back(word + std::to_string(i));
  return keys;
}

void expect_file_write(const Status& s, const std::string& message) {
  ASSERT_FALSE(s.ok());
  std::optional<ArchiveError> e = archive_error_of(s);
  ASSERT_TRUE(e.has_value()) << s.message();
  EXPECT_EQ(e->kind(), ArchiveErrorKind::kFileWrite) << s.message();
  EXPECT_EQ(s.message().substr(0, message.size()), message) << s.message();
}

TEST(FreshTarget, ASecondBuildOfTheTargetIsRefusedWhileOneRuns) {
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  Result<ArchiveWriter> first = create_archive_writer(target);
  ASSERT_TRUE(first.ok()) << first.status().message();
  ASSERT_TRUE(writer_add_parsed(*first, prepare_document("mine", fixture::parse_or_die("<p>mine</p>"))).ok());

  expect_file_write(write_new_archive(small_builder(2, "other"), target),
                    "Failed to write archive: failed to create file `" + target +
                        ".tmp`: the temporary file is held by another writer");
  EXPECT_FALSE(std::filesystem::exists(target));

  ASSERT_TRUE(finish_archive(std::move(first).value()).ok());
  EXPECT_EQ(keys_of(target), std::vector<std::string>{"mine"});
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane"});
}

TEST(FreshTarget, ASymbolicLinkAtTheTemporaryNameIsRemovedNotFollowed) {
  SORVANE_SKIP_WITHOUT_SYMLINKS();
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  const std::string victim = dir.file("victim");
  { std::ofstream(victim) << "not to be written"; }
  std::filesystem::create_symlink(victim, target + ".tmp");
  ASSERT_TRUE(write_new_archive(small_builder(2, "k"), target).ok());
  EXPECT_EQ(keys_of(target), keys_like(2, "k"));
  std::vector<uint8_t> kept = file_bytes(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "not to be written");
  EXPECT_EQ(readback::dir_entries(dir.path()), (std::vector<std::string>{"out.sorvane", "victim"}));
}

// File names may be 255 bytes long; the temporary name adds only ".tmp".
TEST(FreshTarget, TargetNamesUpToTheLimitLessTheSuffixBuild) {
  ScratchDir dir;
  for (size_t length : {235u, 243u, 251u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 8, 'n') + ".sorvane";
    ASSERT_TRUE(write_new_archive(small_builder(1, "k"), dir.file(name)).ok());
    EXPECT_EQ(keys_of(dir.file(name)), keys_like(1, "k"));
  }
  EXPECT_EQ(readback::dir_entries(dir.path()).size(), 3u);
}

// A directory at the target cannot be opened for its lock: the rename
// decides, with its own error, and the temporary file goes.
TEST(FreshTarget, ATargetThatCannotBeOpenedIsLeftToTheRename) {
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  std::filesystem::create_directory(target);
  expect_file_write(write_new_archive(small_builder(1, "k"), target),
                    "Failed to write archive: failed to rename file from " + target + ".tmp to " + target + ": ");
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane"});
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

#ifndef _WIN32
// Builds three documents keyed new<i> onto `target` in a child, under
// `umask`, that the fault seam stops before operation `stop_at` as a kill
// would. The child's exit code (77 when stopped), or -1 when it did not exit.
int build_stopped_at(const std::string& target, uint64_t stop_at, mode_t umask = 022) {
  pid_t child = fork();
  if (child == 0) {
    ::umask(umask);
    platform::install_fault_plan({.stop_at = stop_at, .stop_exit_code = 77});
    Status s = write_new_archive(small_builder(3, "new"), target);
    std::_Exit(s.ok() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Builds killed at every step of their file work leave their temporary file
// unlocked; each next build clears it away, and once one build completes no
// temporary file is left.
TEST(FreshTarget, KilledBuildsLeaveNothingOnceABuildCompletes) {
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
  uint64_t steps = 0;
  {
    platform::ScopedFaultPlan counting({});
    ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
    steps = counting.ops_counted();
  }
  ASSERT_GE(steps, 6u);
  for (uint64_t n = 1; n <= steps; ++n) {
    EXPECT_EQ(build_stopped_at(target, n), 77) << "step " << n;
    // The target is the old archive or the new one, whole.
    std::vector<std::string> keys = keys_of(target);
    EXPECT_TRUE(keys == keys_like(2, "old") || keys == keys_like(3, "new")) << "killed before step " << n;
  }
  ASSERT_TRUE(write_new_archive(small_builder(4, "last"), target).ok());
  EXPECT_EQ(keys_of(target), keys_like(4, "last"));
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane"});
}

// The lock is held across the rename on the file that is replaced. A file
// moved onto the target just before the build locks it (say, one an append
// then started on) is the one whose lock counts: the build is refused and
// that file stays.
TEST(FreshTarget, TheLockIsTakenOnTheFileThatTheRenameReplaces) {
  for (bool moved_in : {false, true}) {
    SCOPED_TRACE(moved_in ? "another file moved onto the target" : "the target stays");
    ScratchDir dir;
    const std::string target = dir.file("out.sorvane");
    const std::string moved = dir.file("moved.sorvane");
    ASSERT_TRUE(write_new_archive(small_builder(1, "first"), target).ok());
    std::vector<uint8_t> moved_bytes;
    if (moved_in) {
      ASSERT_TRUE(write_new_archive(small_builder(2, "moved"), moved).ok());
      moved_bytes = file_bytes(moved);
    }

    bool temp_synced = false;
    bool locked_at_rename = false;
    int appender = -1;
    auto race = [&](const platform::FileOpRecord& op) {
      if (op.op == platform::FileOp::kSync && op.path.substr(0, target.size() + 4) == target + ".tmp") {
        temp_synced = true;
      }
      if (op.op == platform::FileOp::kRename) locked_at_rename = test_support::locked_elsewhere(target);
      if (op.op != platform::FileOp::kLock || op.path != target || !temp_synced || !moved_in || appender != -1) return;
      std::filesystem::rename(moved, target);
      appender = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
      ::flock(appender, LOCK_EX | LOCK_NB);
    };
    Status s;
    {
      platform::ScopedFaultPlan plan({.log = race});
      s = write_new_archive(small_builder(3, "new"), target);
    }
    if (appender != -1) ::close(appender);
    if (moved_in) {
      expect_file_write(s, "Failed to write archive: failed to rename file from " + target + ".tmp");
      EXPECT_NE(s.message().find("the target is locked by another writer"), std::string_view::npos) << s.message();
      EXPECT_EQ(file_bytes(target), moved_bytes);
    } else {
      ASSERT_TRUE(s.ok()) << s.message();
      EXPECT_TRUE(locked_at_rename);
      EXPECT_EQ(keys_of(target), keys_like(3, "new"));
    }
    EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane"});
  }
}

// A target the caller may not read, in a directory it may write: the rename
// replaces it, as it would without any lock. Needs root to make the target
// and another user to build.
TEST(FreshTarget, ATargetTheCallerCannotReadIsReplacedByTheRename) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the build to another user";
  constexpr uid_t kNobody = 65534;
  ScratchDir dir;
  const std::string target = dir.file("root.sorvane");
  ASSERT_TRUE(write_new_archive(small_builder(1, "root"), target).ok());
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // writable by all, no sticky bit
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
    if (::open(target.c_str(), O_RDONLY) != -1) std::_Exit(4);  // the premise: unreadable
    // Made here: a builder's store worker thread does not cross a fork, and
    // a builder made before it would wait for that worker for ever.
    Status s = write_new_archive(small_builder(2, "nobody"), target);
    if (!s.ok()) std::fprintf(stderr, "%s\n", std::string(s.message()).c_str());
    std::_Exit(s.ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(keys_of(target), keys_like(2, "nobody"));
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"root.sorvane"});
  // The replaced file's permission bits; its owner only where the builder
  // may hand a file to another, which nobody may not.
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, kNobody);
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The temporary file is its owner's alone while it is written, whatever the
// umask; it takes the replaced file's permission bits just before the rename.
// A child builds, stopped at a file operation; the temporary file it leaves
// shows the bits it had then.
TEST(FreshTarget, TheTemporaryFileIsPrivateUntilItTakesTheTargetsPermissions) {
  struct Case {
    const char* name;
    platform::FileOp stop_before;
    mode_t umask;
    mode_t temp_mode;
  };
  const Case cases[] = {
      {"at the first write, umask 022", platform::FileOp::kWrite, 022, 0600},
      {"at the first write, umask 002", platform::FileOp::kWrite, 002, 0600},
      {"at the rename, umask 022", platform::FileOp::kRename, 022, 0640},
      {"at the rename, umask 077", platform::FileOp::kRename, 077, 0640},
  };
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  const std::string temp = target + ".tmp";
  ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
  // The number of each operation's first time on the temporary file, from a
  // build over a target like the one below.
  platform::FileOpLog log;
  {
    platform::ScopedFaultPlan counting({.log = log.sink()});
    ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
  }
  auto first = [&](platform::FileOp kind) -> uint64_t {
    for (const platform::LoggedFileOp& op : log.ops()) {
      if (op.op == kind && op.path == temp) return op.number;
    }
    return 0;
  };
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t stop_at = first(c.stop_before);
    ASSERT_NE(stop_at, 0u);
    ASSERT_EQ(build_stopped_at(target, stop_at, c.umask), 77);
    EXPECT_EQ(mode_of(temp), c.temp_mode);
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(keys_of(target), keys_like(2, "old"));
    std::filesystem::remove(temp);
  }
}
#endif

}  // namespace
}  // namespace sorvane::archive
