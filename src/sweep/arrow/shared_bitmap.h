// Setting bits of a bitmap from several threads at once, each thread owning a
// range of bits. Ranges need not start or end on a byte, so the byte at either
// end of a range may hold bits of a neighbouring range: those bytes are or-ed
// atomically, the bytes wholly inside the range are written plainly. The
// bitmap must be zeroed before the threads start, and read after they end.
#pragma once

#include <cstdint>
#include <span>

namespace sorvane::arrow {

// Sets bits [start, start + count).
void set_bit_run_shared(uint8_t* bits, uint64_t start, uint64_t count);

// Sets bit start + i for each flags[i] that is not 0.
void set_bits_from_flags_shared(uint8_t* bits, uint64_t start, std::span<const uint8_t> flags);

}  // namespace sorvane::arrow
