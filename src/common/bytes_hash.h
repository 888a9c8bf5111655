// A fast seeded 64-bit hash for in-memory hash sets. The seed is chosen once
// per process so that crafted input cannot aim at collisions; nothing hashed
// with it is ever stored.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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

inline uint64_t hash_bytes(std::string_view s, uint64_t seed) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = seed ^ (n * 0x9e3779b97f4a7c15ULL);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = hash_mix(h ^ w) + 0x9e3779b97f4a7c15ULL;
    p += 8;
    n -= 8;
  }
  uint64_t tail = 0;
  if (n != 0) std::memcpy(&tail, p, n);
  return hash_mix(h ^ tail ^ (uint64_t{n} << 56));
}

}  // namespace sorvane
