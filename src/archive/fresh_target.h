// The target of a fresh build: a temporary file of a unique name beside the
// target path, created exclusively, which becomes the target only by one
// rename once it is complete and synced to storage. Until then readers of a
// file at the target path keep seeing it unchanged, and a build that fails
// removes its own temporary file.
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
  // Removes the temporary file unless it was renamed onto the target. The
  // file must be closed first.
  ~FreshTarget();

  const std::string& temp_path() const { return temp_path_; }
  const std::string& target_path() const { return target_path_; }

  // Syncs and closes `file` (the temporary file, fully written), then renames
  // it onto the target while holding the exclusive lock of the file there, if
  // any, and syncs the directory. FileWrite on failure; a target that another
  // writer holds locked (an in-place append) is not replaced.
  Status commit(platform::File file) &&;

 private:
  friend Result<FreshFile> create_fresh_target(std::string_view target_path);
  FreshTarget(std::string temp_path, std::string target_path)
      : temp_path_(std::move(temp_path)), target_path_(std::move(target_path)) {}
  // Everything up to and including the rename.
  Status rename_into_place(platform::File& file);
  void remove_temp();

  std::string temp_path_;  // empty once renamed or removed
  std::string target_path_;
};

struct FreshFile {
  FreshTarget target;
  platform::File file;
};

// Creates the temporary file for `target_path`. FileWrite "failed to create
// file `{}`" naming the temporary path.
Result<FreshFile> create_fresh_target(std::string_view target_path);

}  // namespace sorvane::archive
