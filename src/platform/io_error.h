// The error of a platform file operation: a failed Status of code kIo whose
// message is the system's own text ("No such file or directory") and whose
// detail byte is an IoErrorKind. The platform layer does not know what the
// caller was doing; the archive layer wraps the text into its own
// ("failed to open file `{}`: ...") with io_error_text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/status.h"

namespace sorvane::platform {

// Values start at 0x80 so that they never coincide with another subsystem's
// detail codes carried by kIo statuses.
enum class IoErrorKind : uint8_t {
  kOther = 0x80,
  kNotFound,          // ENOENT, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
  kAlreadyExists,     // EEXIST, ERROR_FILE_EXISTS / ERROR_ALREADY_EXISTS
  kPermissionDenied,  // EACCES, EPERM, ERROR_ACCESS_DENIED
  kLocked,            // the exclusive lock is held by another open handle
  kNotRegularFile,    // a directory, FIFO, device or socket where a file was asked for
  kUnexpectedEof,     // an exact read met the end of the file ("failed to fill whole buffer")
  kWriteZero,         // the system accepted no byte of a write ("failed to write whole buffer")
  kSymbolicLink,      // a symbolic link where open_read_no_follow asked for a file
  kInjected,          // failed on purpose by an installed FaultPlan (keep it last)
};

// A failed kIo Status carrying `kind` and `text`.
Status io_error(IoErrorKind kind, std::string text);
// The error for an OS error code (errno; GetLastError() on Windows), with
// the system's text for it.
Status os_error(int code);
// The system's text for an OS error code.
std::string os_error_text(int code);

// The kind of a Status made by io_error/os_error; nothing for any other
// Status (ok, another code, or a kIo status of another subsystem).
std::optional<IoErrorKind> io_error_kind(const Status& status);

// Fixed texts of the two conditions that have no OS error code.
inline constexpr const char* kUnexpectedEofText = "failed to fill whole buffer";
inline constexpr const char* kWriteZeroText = "failed to write whole buffer";

}  // namespace sorvane::platform
