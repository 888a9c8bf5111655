// UTF-8 to the UTF-16 that Windows calls take, for the test support's
// Windows bodies.
#pragma once

#include <windows.h>

#include <string>

namespace sorvane::test_support {

inline std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace sorvane::test_support
