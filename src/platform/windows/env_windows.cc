#include <windows.h>

#include <vector>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace sorvane::platform {

// The process environment as the system holds it (the C runtime's copy,
// _wgetenv, cannot hold a variable set to the empty value).
std::optional<std::string> read_env_var(const std::string& name) {
  std::optional<std::wstring> wide_name = windows::utf8_to_wide(name);
  if (!wide_name || wide_name->empty() || wide_name->find(L'=') != std::wstring::npos) return std::nullopt;
  std::vector<wchar_t> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    // Too small: n is the size needed, the terminator included.
    if (n >= value.size()) {
      value.resize(n);
      continue;
    }
    return windows::wide_to_utf8(std::wstring_view(value.data(), n));
  }
}

}  // namespace sorvane::platform
