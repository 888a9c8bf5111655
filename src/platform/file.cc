// The parts of File that are the same on every system; the system calls are
// in posix/file_posix.cc and windows/file_windows.cc.
#include "platform/file.h"

#include <utility>

#include "platform/file_access.h"

namespace sorvane::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      position_(std::exchange(other.position_, 0)),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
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
  position_ += bytes.size();
  return Status();
}

}  // namespace sorvane::platform
