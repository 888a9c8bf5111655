#include <cerrno>
#include <cstring>
#include <string>

#include "platform/io_error.h"

namespace sorvane::platform {
namespace {

// strerror_r comes in two shapes: XSI returns 0 and fills the buffer, GNU
// returns the text (maybe a static one).
[[maybe_unused]] const char* pick_text(int rc, const char* buffer) { return rc == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* pick_text(const char* text, const char*) { return text; }

IoErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::kNotFound;
    case EEXIST: return IoErrorKind::kAlreadyExists;
    case EACCES:
    case EPERM: return IoErrorKind::kPermissionDenied;
    case EISDIR: return IoErrorKind::kNotRegularFile;
    default: return IoErrorKind::kOther;
  }
}

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  const char* text = pick_text(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(code);
  return text;
}

Status os_error(int code) { return io_error(kind_of(code), os_error_text(code)); }

}  // namespace sorvane::platform
