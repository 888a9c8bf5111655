// UTF-8 decoding and encoding shared by the Unicode operations.
//
// Invalid input never stops a scan: every byte that does not begin a
// well-formed sequence (a stray continuation byte, an overlong form, an encoded
// surrogate, a value above U+10FFFF, or a sequence cut short) decodes as one
// U+FFFD and consumes exactly that one byte. Counting per byte keeps the result
// independent of how a decoder would group the bad bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sorvane::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Decodes the code point at p and advances p past it. Requires p < end.
inline char32_t decode_utf8(const char*& p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const size_t avail = static_cast<size_t>(end - p);
  const unsigned b0 = s[0];
  if (b0 < 0x80) {
    p += 1;
    return b0;
  }
  // The second byte's range depends on the first (Unicode Table 3-7); the
  // narrowed ranges exclude overlong forms, surrogates and values past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (avail >= 2 && (s[1] & 0xC0) == 0x80) {
      p += 2;
      return static_cast<char32_t>(((b0 & 0x1F) << 6) | (s[1] & 0x3F));
    }
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    if (avail >= 3 && s[1] >= lo && s[1] <= hi && (s[2] & 0xC0) == 0x80) {
      p += 3;
      return static_cast<char32_t>(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (avail >= 4 && s[1] >= lo && s[1] <= hi && (s[2] & 0xC0) == 0x80 &&
        (s[3] & 0xC0) == 0x80) {
      p += 4;
      return static_cast<char32_t>(((b0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) |
                                   ((s[2] & 0x3F) << 6) | (s[3] & 0x3F));
    }
  }
  p += 1;
  return kReplacementCharacter;
}

// Writes the UTF-8 form of c to out (room for 4 bytes) and returns its length.
// A surrogate or a value above U+10FFFF has no UTF-8 form and is written as U+FFFD.
inline size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || c > kMaxCodePoint) c = kReplacementCharacter;
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Appends the UTF-8 form of c to out, as encode_utf8 does.
inline void append_utf8(char32_t c, std::string& out) {
  char buf[4];
  out.append(buf, encode_utf8(c, buf));
}

// True when s is well-formed UTF-8 (no byte would decode as a replacement).
inline bool is_valid_utf8(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  // Most values (links, names, markup text) are ASCII: pass eight bytes at a
  // time while no byte has its top bit set.
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & kHighBits) != 0) break;
    p += 8;
  }
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const char* start = p;
    if (decode_utf8(p, end) == kReplacementCharacter && p - start == 1) return false;
  }
  return true;
}

}  // namespace sorvane::unicode
