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

}  // namespace sorvane::platform
