/*
 * Turns a Windows system error code into a Status. The code picks an IoErrorKind, with kOther for
 * any code the switch does not list, and the system's own message, converted to UTF-8, becomes the
 * text.
 */
#include <windows.h>

#include <string>

#include "platform/io_error.h"
#include "platform/windows/wide.h"

namespace sorvane::platform {
namespace {

IoErrorKind kind_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return IoErrorKind::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return IoErrorKind::kAlreadyExists;
    case ERROR_ACCESS_DENIED: return IoErrorKind::kPermissionDenied;
    case ERROR_LOCK_VIOLATION: return IoErrorKind::kLocked;
    case ERROR_HANDLE_EOF: return IoErrorKind::kUnexpectedEof;
    default: return IoErrorKind::kOther;
  }
}

}  // namespace

std::string os_error_text(int code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 ? std::wstring(buffer, n) : std::wstring();
  // FormatMessageW allocated the buffer itself (ALLOCATE_BUFFER), so it must go back through
  // LocalFree; the copy is then trimmed of the trailing CR/LF the message carries.
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  if (text.empty()) return "Unknown error " + std::to_string(code);
  return windows::wide_to_utf8(text);
}

// The int is the DWORD from GetLastError cast back, as this file's callers pass it.
Status os_error(int code) { return io_error(kind_of(static_cast<DWORD>(code)), os_error_text(code)); }

}  // namespace sorvane::platform
