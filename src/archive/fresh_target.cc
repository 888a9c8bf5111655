#include "archive/fresh_target.h"

#include <utility>

#include "archive/buffered_file_writer.h"
#include "archive/errors.h"
#include "platform/io_error.h"

namespace sorvane::archive {
namespace {

Status rename_error(const std::string& from, const std::string& to, std::string_view why) {
  return archive_error(ArchiveErrorKind::kFileWrite, io_rename_error_text(from, to, why));
}

}  // namespace

FreshTarget::FreshTarget(FreshTarget&& other) noexcept
    : temp_path_(std::exchange(other.temp_path_, {})), target_path_(std::move(other.target_path_)) {}

FreshTarget& FreshTarget::operator=(FreshTarget&& other) noexcept {
  if (this != &other) {
    remove_temp();
    temp_path_ = std::exchange(other.temp_path_, {});
    target_path_ = std::move(other.target_path_);
  }
  return *this;
}

FreshTarget::~FreshTarget() { remove_temp(); }

void FreshTarget::remove_temp() {
  if (temp_path_.empty()) return;
  // Best effort: the build has already failed with its own error.
  (void)platform::remove_file(temp_path_);
  temp_path_.clear();
}

Result<FreshFile> create_fresh_target(std::string_view target_path) {
  std::string target(target_path);
  Result<platform::TempFile> created = platform::create_temp_beside(target);
  if (!created.ok()) {
    // The platform tries several unique names and reports the last failure;
    // the message names them by their common form.
    return file_write_error(IoOperation::kCreate, target + ".tmp.*", created.status());
  }
  return FreshFile{FreshTarget(std::move(created->path), std::move(target)), std::move(created->file)};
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

  // An in-place append holds the lock of the file it appends to; replacing
  // that file would throw its work away.
  platform::File existing;
  Result<platform::File> opened = platform::File::open_read(target_path_);
  if (opened.ok()) {
    existing = std::move(opened).value();
    Status locked = existing.try_lock_exclusive();
    if (!locked.ok()) {
      const bool held = platform::io_error_kind(locked) == platform::IoErrorKind::kLocked;
      return rename_error(temp_path_, target_path_,
                          held ? std::string_view("the target is locked by another writer") : locked.message());
    }
  } else if (platform::io_error_kind(opened.status()) != platform::IoErrorKind::kNotFound) {
    return file_write_error(IoOperation::kOpen, target_path_, opened.status());
  }

  Status renamed = platform::rename_replacing(temp_path_, target_path_);
  if (!renamed.ok()) return rename_error(temp_path_, target_path_, renamed.message());
  temp_path_.clear();  // renamed: nothing of ours to remove any more
  return Status::ok_status();  // `existing` closes here, releasing the replaced file's lock
}

}  // namespace sorvane::archive
