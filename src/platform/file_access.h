// How the platform sources make Files and reach their handles (not a
// public header).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/file.h"

namespace sorvane::platform {

struct FileAccess {
  static File make(intptr_t handle, std::string path) { return File(handle, std::move(path)); }
  static intptr_t handle(const File& file) { return file.handle_; }
};

// Closes an OS handle, ignoring a failure: for the destructor and the error
// paths, which have no one to report it to. One per system.
void close_handle_quietly(intptr_t handle) noexcept;

}  // namespace sorvane::platform
