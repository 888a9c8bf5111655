/*
 * Converts between UTF-8 and the UTF-16 wide strings Windows takes. utf8_to_wide runs the system
 * converter twice, first to size the result and then to fill it. wide_to_utf8 encodes by hand,
 * joining valid surrogate pairs.
 */
#include "platform/windows/wide.h"

#include <windows.h>

#include <climits>

namespace sorvane::platform::windows {

std::optional<std::wstring> utf8_to_wide(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos || utf8.size() > INT_MAX) return std::nullopt;
  // Answered early because the converter reports 0 for empty input, which would read as failure.
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string wide_to_utf8(std::wstring_view wide) {
  // By hand: the system converter would turn an unpaired surrogate into
  // U+FFFD and so make an invalid value look valid.
  std::string out;
  // Three bytes is the most one unit needs; a pair needs four for two units.
  out.reserve(wide.size() * 3);
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace sorvane::platform::windows
