#include <stdlib.h>

#include "platform/env.h"
#include "platform/windows/wide.h"

namespace sorvane::platform {

std::optional<std::string> read_env_var(const std::string& name) {
  std::optional<std::wstring> wide_name = windows::utf8_to_wide(name);
  if (!wide_name || wide_name->empty() || wide_name->find(L'=') != std::wstring::npos) return std::nullopt;
  const wchar_t* value = _wgetenv(wide_name->c_str());
  if (value == nullptr) return std::nullopt;
  return windows::wide_to_utf8(value);
}

}  // namespace sorvane::platform
