/*
 * Finds where valid UTF-8 ends by skipping ASCII in blocks and checking one multi-byte sequence at
 * a time. repair_utf8 alternates between the two steps: it copies the longest valid prefix, then
 * replaces the invalid bytes at its end with one U+FFFD and carries on after them.
 */
#include "dom/utf8_repair.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorvane::dom {
namespace {

// Length of the valid sequence at p (1..4), or 0 with *bad set to the number
// of bytes that make up the maximal invalid subpart.
size_t sequence_length(const unsigned char* p, const unsigned char* end, size_t* bad) {
  unsigned char c = p[0];
  size_t need;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // Second-byte bounds reject overlong three-byte forms here, and four-byte overlongs and code
    // points above U+10FFFF below.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    // A sequence cut short by the end of input counts as invalid, covering the bytes present.
    if (p + i >= end) break;
    unsigned char b = p[i];
    unsigned char l = i == 1 ? lo : 0x80;
    unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  // bad is the lead byte plus the continuation bytes that fitted: for E2 82 41 the loop stops at i
  // = 2, so E2 82 become one replacement and 41 is kept.
  if (i == need + 1) return i;
  *bad = i;
  return 0;
}

}  // namespace

size_t valid_utf8_prefix(std::string_view s) {
  const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  const auto* p = begin;
  const auto* end = p + s.size();
  while (p < end) {
#if defined(__SSE2__)
    // Thirty-two ASCII bytes at a time: the common case for markup.
    while (end - p >= 32) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      // A byte with its high bit set in either half is not ASCII.
      if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
      p += 32;
    }
#endif
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    size_t bad = 0;
    size_t n = sequence_length(p, end, &bad);
    if (n == 0) break;
    p += n;
  }
  return static_cast<size_t>(p - begin);
}

std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  while (!s.empty()) {
    size_t valid = valid_utf8_prefix(s);
    out.append(s.substr(0, valid));
    s.remove_prefix(valid);
    if (s.empty()) break;
    size_t bad = 0;
    sequence_length(reinterpret_cast<const unsigned char*>(s.data()),
                    reinterpret_cast<const unsigned char*>(s.data() + s.size()), &bad);
    out.append("\xEF\xBF\xBD");
    // bad is at least 1, so each pass consumes input.
    s.remove_prefix(bad);
  }
  return out;
}

}  // namespace sorvane::dom
