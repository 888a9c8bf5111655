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

}  // namespace sorvane::unicode
