// The parts of File that are the same on every system; the system calls are
// in posix/file_posix.cc and windows/file_windows.cc.
#include "platform/file.h"

#include <utility>

#include "platform/file_access.h"
#include "platform/io_error.h"

namespace sorvane::platform {

// The moved-from File is left with no handle and position 0, so its destructor closes nothing and
// the handle is closed once.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      position_(std::exchange(other.position_, 0)),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closes this File's own handle before taking the other's; the self-check above keeps a
    // self-move from closing the handle it would keep.
    if (is_open()) close_handle_quietly(handle_);
    handle_ = std::exchange(other.handle_, kNoHandle);
    position_ = std::exchange(other.position_, 0);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (is_open()) close_handle_quietly(handle_);
}

Status File::write_all(std::span<const uint8_t> bytes) {
  SV_TRY(write_all_at(position_, bytes));
  // Reached only after the whole write succeeded: at position 10, writing 5 bytes leaves position
  // 15.
  position_ += bytes.size();
  return Status();
}

bool path_names(const std::string& path, const File& file, FollowLinks follow) {
  Result<FileIdentity> ours = file.identity();
  Result<FileIdentity> there = path_identity(path, follow);
  // Any failed query, such as nothing at `path`, gives false rather than an error.
  return ours.ok() && there.ok() && *ours == *there;
}

Status remove_file_if_held(const std::string& path, const File& held) {
  SV_ASSIGN_OR_RETURN(FileIdentity ours, held.identity());
  SV_ASSIGN_OR_RETURN(FileIdentity there, path_identity(path, FollowLinks::kNo));
  // `there` was taken with links not followed, so a symbolic link at `path` never matches the held
  // file.
  if (there != ours) return io_error(IoErrorKind::kOther, "the path names another file");
  return remove_file(path);
}

}  // namespace sorvane::platform
