// UTF-8 from code points held as 32-bit units, written over the units
// themselves: a code point never needs more than the four bytes it came in,
// so the bytes written never reach a unit not yet read. This is how a Python
// str, copied out as UCS-4, becomes the parser's UTF-8 input in one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sorvane::unicode {

// Rewrites `count` code points at `units` as their UTF-8 form starting at the
// first byte of `units`, and returns the number of bytes. Nothing when a unit
// is a surrogate or above U+10FFFF (no UTF-8 form); the buffer is then
// partly rewritten.
std::optional<size_t> utf8_over_code_points(uint32_t* units, size_t count);

// How runs of ASCII units are narrowed: sixteen units per step (SSE2 on
// x86-64, eight bytes of words elsewhere), or thirty-two with AVX2 where the
// processor has it. utf8_over_code_points takes the widest the processor
// runs; tests run each one that it can.
enum class AsciiSteps : uint8_t { kBaseline, kAvx2 };
bool processor_runs(AsciiSteps steps);
std::optional<size_t> utf8_over_code_points(uint32_t* units, size_t count, AsciiSteps steps);

}  // namespace sorvane::unicode
