// Little-endian loads and stores at byte offsets. Archives and node records
// are little-endian on every platform, so nothing here depends on the host's
// byte order; on little-endian hosts each load compiles to one move.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace sorvane {

namespace le_detail {
template <typename T>
inline T from_le(T v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    T r = 0;
    for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>(r << 8 | ((v >> (8 * i)) & 0xFF));
    return r;
  }
}
template <typename T>
inline T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return from_le(v);
}
template <typename T>
inline void store(void* p, T v) {
  v = from_le(v);  // the swap is its own inverse
  std::memcpy(p, &v, sizeof(T));
}
}  // namespace le_detail

inline uint16_t load_u16(const uint8_t* p) { return le_detail::load<uint16_t>(p); }
inline uint32_t load_u24(const uint8_t* p) { return uint32_t{load_u16(p)} | uint32_t{p[2]} << 16; }
inline uint32_t load_u32(const uint8_t* p) { return le_detail::load<uint32_t>(p); }
inline uint64_t load_u64(const uint8_t* p) { return le_detail::load<uint64_t>(p); }
inline uint64_t load_u64(const char* p) { return le_detail::load<uint64_t>(p); }
inline int64_t load_i64(const uint8_t* p) { return static_cast<int64_t>(load_u64(p)); }

inline void store_u16(uint8_t* p, uint16_t v) { le_detail::store(p, v); }
inline void store_u24(uint8_t* p, uint32_t v) {
  store_u16(p, static_cast<uint16_t>(v));
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void store_u32(uint8_t* p, uint32_t v) { le_detail::store(p, v); }
inline void store_u64(uint8_t* p, uint64_t v) { le_detail::store(p, v); }
inline void store_i64(uint8_t* p, int64_t v) { store_u64(p, static_cast<uint64_t>(v)); }

}  // namespace sorvane
