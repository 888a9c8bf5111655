#include "common/bytes_hash.h"

#include <chrono>
#include <random>

namespace sorvane {

uint64_t process_hash_seed() {
  static const uint64_t seed = [] {
    uint64_t s = 0;
    try {
      std::random_device device;
      s = (uint64_t{device()} << 32) ^ device();
    } catch (...) {
      // No entropy source: the clock still differs between processes.
    }
    s ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return hash_mix(s | 1);
  }();
  return seed;
}

}  // namespace sorvane
