// A fast seeded 64-bit hash for in-memory hash sets. The seed is chosen once
// per process so that crafted input cannot aim at collisions; nothing hashed
// with it is ever stored.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/le_bytes.h"

namespace sorvane {

uint64_t process_hash_seed();

inline uint64_t hash_mix(uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  return x;
}

// 64x64 -> 128-bit multiply, folded: the mixing step of the byte hash.
inline uint64_t hash_fold_multiply(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
#else
  uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32, b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
  uint64_t lo = a_lo * b_lo, mid1 = a_hi * b_lo, mid2 = a_lo * b_hi, hi = a_hi * b_hi;
  uint64_t carry = ((lo >> 32) + (mid1 & 0xFFFFFFFF) + (mid2 & 0xFFFFFFFF)) >> 32;
  uint64_t low = lo + (mid1 << 32) + (mid2 << 32);
  return low ^ (hi + (mid1 >> 32) + (mid2 >> 32) + carry);
#endif
}


// Up to sixteen bytes as two words that hold every one of them: overlapping
// loads from both ends, or bytes 0, n/2 and n-1 below four bytes. Two strings
// of the same length n <= 16 are equal exactly when their words are.
struct ShortWords {
  uint64_t first;
  uint64_t last;
};

inline ShortWords short_words(const char* p, size_t n) {
  if (n >= 8) return {load_u64(p), load_u64(p + n - 8)};
  if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    return {x, y};
  }
  if (n == 0) return {0, 0};
  return {uint64_t{static_cast<uint8_t>(p[0])} << 16 | uint64_t{static_cast<uint8_t>(p[n / 2])} << 8 |
              static_cast<uint8_t>(p[n - 1]),
          0};
}

// Whether n bytes at a and b are equal. Up to sixteen bytes this is two word
// compares, which beats a call for the short names and values that fill
// hash tables.
inline bool bytes_equal(const char* a, const char* b, size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  ShortWords x = short_words(a, n);
  ShortWords y = short_words(b, n);
  return x.first == y.first && x.last == y.last;
}

// Sixteen bytes per multiply; the tail is read as one or two overlapping words.
inline uint64_t hash_bytes(std::string_view s, uint64_t seed) {
  constexpr uint64_t k0 = 0xa0761d6478bd642fULL, k1 = 0xe7037ed1a0b428dbULL;
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = seed ^ (n * k1);
  if (n > 16) {
    const char* end = p + n;
    while (end - p > 16) {
      h = hash_fold_multiply(load_u64(p) ^ k0 ^ h, load_u64(p + 8) ^ k1);
      p += 16;
    }
    // The last sixteen bytes, overlapping what was already mixed.
    p = end - 16;
    return hash_fold_multiply(load_u64(p) ^ k0 ^ h, load_u64(p + 8) ^ k1 ^ n);
  }
  ShortWords w = short_words(p, n);
  return hash_fold_multiply(w.first ^ k0 ^ h, w.last ^ k1 ^ n);
}

}  // namespace sorvane
