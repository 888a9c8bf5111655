#include "sweep/arrow/shared_bitmap.h"

#include <atomic>

namespace sorvane::arrow {
namespace {

void or_byte(uint8_t* bits, uint64_t byte, uint8_t mask) {
  if (mask != 0) std::atomic_ref<uint8_t>(bits[byte]).fetch_or(mask, std::memory_order_relaxed);
}

// Walks [start, start + count) as a partial first byte, whole bytes and a
// partial last byte: `bit(i)` is the bit of range position i, `whole_byte(i)`
// the byte of the 8 bits from position i.
template <class Bit, class WholeByte>
void set_range(uint8_t* bits, uint64_t start, uint64_t count, const Bit& bit, const WholeByte& whole_byte) {
  uint64_t i = 0;
  uint64_t pos = start;
  uint8_t mask = 0;
  for (; i < count && (pos & 7) != 0; ++i, ++pos) mask |= static_cast<uint8_t>(bit(i) << (pos & 7));
  if ((start & 7) != 0) or_byte(bits, start >> 3, mask);
  for (; count - i >= 8; i += 8, pos += 8) bits[pos >> 3] = whole_byte(i);
  if (i == count) return;
  const uint64_t last = pos >> 3;
  mask = 0;
  for (; i < count; ++i, ++pos) mask |= static_cast<uint8_t>(bit(i) << (pos & 7));
  or_byte(bits, last, mask);
}

}  // namespace

void set_bit_run_shared(uint8_t* bits, uint64_t start, uint64_t count) {
  set_range(
      bits, start, count, [](uint64_t) { return 1u; }, [](uint64_t) { return uint8_t{0xFF}; });
}

void set_bits_from_flags_shared(uint8_t* bits, uint64_t start, std::span<const uint8_t> flags) {
  const uint8_t* f = flags.data();
  set_range(
      bits, start, flags.size(), [f](uint64_t i) { return f[i] != 0 ? 1u : 0u; },
      [f](uint64_t i) {
        unsigned b = 0;
        for (unsigned k = 0; k < 8; ++k) b |= (f[i + k] != 0 ? 1u : 0u) << k;
        return static_cast<uint8_t>(b);
      });
}

}  // namespace sorvane::arrow
