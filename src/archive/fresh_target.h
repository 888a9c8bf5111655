// The target of a fresh build: the temporary file `<target>.tmp` beside the
// target path, created exclusively, readable by its owner only and held under
// the exclusive lock while it is written, which becomes the target only by one
// rename once it is complete and synced to storage, taking the permissions of
// the file it replaces just before. Until then readers of a file at the target
// path keep seeing it unchanged, and a build that fails removes its own
// temporary file; one that dies leaves it unlocked, and the next build of the
// target removes it.
//
// A file at the target path is replaced only while this side holds its lock,
// the lock an in-place append holds from its open to its commit: the lock is
// asked for before the temporary file is made, so that a conflict is found
// before any work, and held across the rename.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file.h"

namespace sorvane::archive {

struct FreshFile;

class FreshTarget {
 public:
  FreshTarget(FreshTarget&& other) noexcept;
  FreshTarget& operator=(FreshTarget&& other) noexcept;
  FreshTarget(const FreshTarget&) = delete;
  FreshTarget& operator=(const FreshTarget&) = delete;
  // Removes the temporary file unless it was renamed onto the target, then
  // lets its lock go. The writer's own handle on it must be closed first.
  ~FreshTarget();

  const std::string& temp_path() const { return temp_path_; }
  const std::string& target_path() const { return target_path_; }

  // Syncs and closes `file` (the temporary file, fully written), then gives
  // it the permissions of the file at the target (or a new file's) and
  // renames it onto the target while holding the exclusive lock of the file
  // there, if any, and syncs the directory. FileWrite on failure; a target
  // that another writer holds locked (an in-place append) is not replaced.
  Status commit(platform::File file) &&;

 private:
  friend Result<FreshFile> create_fresh_target(std::string_view target_path);
  FreshTarget(std::string temp_path, std::string target_path, platform::File hold)
      : temp_path_(std::move(temp_path)), target_path_(std::move(target_path)), hold_(std::move(hold)) {}
  // Everything up to and including the rename.
  Status rename_into_place(platform::File& file);
  void remove_temp();

  std::string temp_path_;  // empty once renamed or removed
  std::string target_path_;
  // A handle of its own on the temporary file, holding its lock from the
  // create to the rename or the removal.
  platform::File hold_;
};

struct FreshFile {
  FreshTarget target;
  platform::File file;  // the writer's handle on the temporary file
};

// Claims the temporary file for `target_path`. FileWrite "failed to rename
// file from {} to {}" when a file at the target is locked by another writer;
// FileWrite "failed to create file `{}`" naming the temporary path when it
// cannot be created or another build holds it.
Result<FreshFile> create_fresh_target(std::string_view target_path);

}  // namespace sorvane::archive
