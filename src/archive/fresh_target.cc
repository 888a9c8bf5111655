#include "archive/fresh_target.h"

#include <utility>

#include "archive/buffered_file_writer.h"
#include "archive/errors.h"
#include "platform/io_error.h"

namespace sorvane::archive {
namespace {

// A file moved onto the target between its open and its lock is tried
// afresh; only a writer that keeps moving files there makes this run out.
constexpr int kTargetLockRounds = 8;

Status rename_error(const std::string& from, const std::string& to, std::string_view why) {
  return archive_error(ArchiveErrorKind::kFileWrite, io_rename_error_text(from, to, why));
}

// The file at the target, locked, or no file when there is none this caller
// can open (missing, unreadable, a directory): such a target has no lock to
// honour, and the rename decides with its own error. Refused when another
// writer holds the lock.
Result<platform::File> lock_target(const std::string& target, const std::string& temp) {
  for (int round = 0; round < kTargetLockRounds; ++round) {
    Result<platform::File> opened = platform::File::open_read(target);
    if (!opened.ok()) return platform::File();
    Status locked = opened->try_lock_exclusive();
    if (!locked.ok()) {
      const bool held = platform::io_error_kind(locked) == platform::IoErrorKind::kLocked;
      return rename_error(temp, target, held ? std::string_view("the target is locked by another writer")
                                             : std::string_view(locked.message()));
    }
    // The lock counts only on the file that the rename will replace.
    if (platform::path_names(target, *opened, platform::FollowLinks::kYes)) return std::move(opened).value();
  }
  return rename_error(temp, target, "the target kept being replaced by another writer");
}

}  // namespace

FreshTarget::FreshTarget(FreshTarget&& other) noexcept
    : temp_path_(std::exchange(other.temp_path_, {})),
      target_path_(std::move(other.target_path_)),
      hold_(std::move(other.hold_)) {}

FreshTarget& FreshTarget::operator=(FreshTarget&& other) noexcept {
  if (this != &other) {
    remove_temp();
    temp_path_ = std::exchange(other.temp_path_, {});
    target_path_ = std::move(other.target_path_);
    hold_ = std::move(other.hold_);
  }
  return *this;
}

FreshTarget::~FreshTarget() { remove_temp(); }

void FreshTarget::remove_temp() {
  // Best effort: the build has already failed with its own error. Removed
  // while the lock is held, and only if the name is still ours.
  if (!temp_path_.empty() && hold_.is_open()) (void)platform::remove_file_if_held(temp_path_, hold_);
  temp_path_.clear();
  (void)hold_.close();
}

Result<FreshFile> create_fresh_target(std::string_view target_path) {
  std::string target(target_path);
  std::string temp = target + ".tmp";
  // A conflict with an append is found before anything is written. The
  // lock is let go again: it is taken for good only for the rename.
  if (Result<platform::File> probe = lock_target(target, temp); !probe.ok()) return probe.status();
  Result<platform::TempFile> claimed = platform::claim_temp_beside(target);
  if (!claimed.ok()) return file_write_error(IoOperation::kCreate, temp, claimed.status());
  Result<platform::File> writing = claimed->file.duplicate();
  FreshTarget fresh(std::move(temp), std::move(target), std::move(claimed->file));
  if (!writing.ok()) return file_write_error(IoOperation::kCreate, fresh.temp_path(), writing.status());
  return FreshFile{std::move(fresh), std::move(writing).value()};
}

Status FreshTarget::commit(platform::File file) && {
  Status renamed = rename_into_place(file);
  // Closed before anything is removed: an open file cannot be removed
  // everywhere.
  (void)file.close();
  if (!renamed.ok()) {
    remove_temp();
    return renamed;
  }
  (void)hold_.close();
  // The rename itself reaches storage only with the directory's entries.
  const std::string directory = platform::parent_directory(target_path_);
  Status dir_synced = platform::sync_directory(directory);
  if (!dir_synced.ok()) return file_write_error(IoOperation::kSync, directory, dir_synced);
  return Status::ok_status();
}

Status FreshTarget::rename_into_place(platform::File& file) {
  Status synced = file.sync();
  if (!synced.ok()) return file_write_error(IoOperation::kSync, temp_path_, synced);
  Status closed = file.close();
  if (!closed.ok()) return file_write_error(IoOperation::kWrite, temp_path_, closed);

  // Held across the rename, so that no append starts on the file being
  // replaced; an append already under way refuses the build.
  SV_ASSIGN_OR_RETURN(platform::File target_lock, lock_target(target_path_, temp_path_));
  // Only a writer that ignores the temporary file's lock could have moved it.
  if (!platform::path_names(temp_path_, hold_, platform::FollowLinks::kNo)) {
    return rename_error(temp_path_, target_path_, "the temporary file was replaced by another writer");
  }
  // Private while it was written, the file takes the permissions of the one
  // it replaces (or a new file's) only now, with the target locked.
  if (Status s = hold_.take_permissions_of(target_path_); !s.ok()) {
    return file_write_error(IoOperation::kSetPermissions, temp_path_, s);
  }
  Status renamed = platform::rename_replacing(temp_path_, target_path_);
  if (!renamed.ok()) return rename_error(temp_path_, target_path_, renamed.message());
  temp_path_.clear();  // renamed: nothing of ours to remove any more
  return Status::ok_status();  // `target_lock` closes here, releasing the replaced file's lock
}

}  // namespace sorvane::archive
