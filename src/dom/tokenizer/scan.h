// Bulk scans: the position of the next byte of a small set, used by the
// tokenizer to skip runs of ordinary characters. The scan only finds the
// candidate; the state that called it decides what the byte means.
//
// find_scalar is the reference (8 bytes at a time, SWAR); find_sse2 must give
// the same answer on every input; find is what the tokenizer calls.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorvane::dom::html::scan {

template <char... Cs>
inline constexpr std::array<bool, 256> kByteSet = [] {
  std::array<bool, 256> table{};
  ((table[static_cast<unsigned char>(Cs)] = true), ...);
  return table;
}();

// Pointer to the first byte in [p, end) that is one of Cs, or end.
template <char... Cs>
inline const char* find_scalar(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // A zero byte in word ^ (C * kOnes) is a byte equal to C. The test may
    // flag bytes above a true hit, but never flags a word without one, so
    // the hit word is then searched byte by byte.
    uint64_t hits = 0;
    ((hits |= ((word ^ (static_cast<unsigned char>(Cs) * kOnes)) - kOnes) &
              ~(word ^ (static_cast<unsigned char>(Cs) * kOnes)) & kHighs),
     ...);
    if (hits != 0) break;
    p += 8;
  }
  while (p < end && !kByteSet<Cs...>[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

#if defined(__SSE2__)
template <char... Cs>
inline int match_mask_sse2(__m128i v) {
  __m128i m = _mm_setzero_si128();
  ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
  return _mm_movemask_epi8(m);
}

template <char... Cs>
inline const char* find_sse2(const char* p, const char* end) {
  // Two blocks per round: long runs are the common case (text, scripts,
  // long attribute values), and the second load hides the first's latency.
  while (end - p >= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const int ma = match_mask_sse2<Cs...>(a);
    const int mb = match_mask_sse2<Cs...>(b);
    if ((ma | mb) != 0) {
      if (ma != 0) return p + __builtin_ctz(static_cast<unsigned>(ma));
      return p + 16 + __builtin_ctz(static_cast<unsigned>(mb));
    }
    p += 32;
  }
  if (end - p >= 16) {
    const int m = match_mask_sse2<Cs...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (m != 0) return p + __builtin_ctz(static_cast<unsigned>(m));
    p += 16;
  }
  return find_scalar<Cs...>(p, end);
}
#endif

template <char... Cs>
inline const char* find(const char* p, const char* end) {
#if defined(__SSE2__)
  return find_sse2<Cs...>(p, end);
#else
  return find_scalar<Cs...>(p, end);
#endif
}

}  // namespace sorvane::dom::html::scan
