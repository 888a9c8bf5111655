// Helpers shared by the Unicode tests.
#pragma once

#include <string>
#include <string_view>

#include "unicode/utf8.h"

namespace sorvane::unicode::testing {

// UTF-8 of a sequence of code points, so cases read as the UCD writes them.
inline std::string utf8_of(std::u32string_view code_points) {
  std::string out;
  for (char32_t c : code_points) append_utf8(c, out);
  return out;
}

// Code points as "U+0041 U+0308" for failure messages.
inline std::string describe(std::string_view bytes) {
  std::string out;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  static const char kHex[] = "0123456789ABCDEF";
  while (p < end) {
    char32_t c = decode_utf8(p, end);
    if (!out.empty()) out += ' ';
    out += "U+";
    std::string hex;
    do {
      hex.insert(hex.begin(), kHex[c & 0xF]);
      c >>= 4;
    } while (c != 0 || hex.size() < 4);
    out += hex;
  }
  return out;
}

}  // namespace sorvane::unicode::testing
