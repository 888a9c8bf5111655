#include "sweep/arrow/shared_bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sweep/arrow/buffer.h"

namespace sorvane::arrow {
namespace {

// Ranges laid end to end from bit 0, as the rows of neighbouring documents:
// most start or end inside a byte, some within one byte, one is empty.
const std::vector<uint64_t> kRangeLengths = {3, 5, 1, 8, 13, 2, 0, 9, 16, 7, 1, 1, 30};

// Flag i of the whole run: a pattern with runs of both values.
uint8_t flag(uint64_t i) { return (i % 7 == 2 || i % 5 == 0) ? 0 : static_cast<uint8_t>(1 + i % 3); }

TEST(SharedBitmap, RangesSetExactlyTheirOwnBits) {
  uint64_t total = 0;
  for (uint64_t n : kRangeLengths) total += n;
  const size_t bytes = bitmap_bytes(total) + 1;  // one more byte, to see nothing spills past the end

  struct Case {
    const char* name;
    bool from_flags;
  };
  for (const Case& c : {Case{"runs", false}, Case{"flags", true}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bits(bytes, 0);
    std::vector<uint8_t> flags(total);
    for (uint64_t i = 0; i < total; ++i) flags[i] = flag(i);
    uint64_t start = 0;
    for (size_t r = 0; r < kRangeLengths.size(); ++r) {
      const uint64_t n = kRangeLengths[r];
      if (c.from_flags) {
        set_bits_from_flags_shared(bits.data(), start, std::span<const uint8_t>(flags).subspan(start, n));
      } else if (r % 2 == 0) {  // every other range set, so each edge byte is shared with an unset range
        set_bit_run_shared(bits.data(), start, n);
      }
      start += n;
    }
    start = 0;
    for (size_t r = 0; r < kRangeLengths.size(); ++r) {
      for (uint64_t i = start; i < start + kRangeLengths[r]; ++i) {
        const bool expected = c.from_flags ? flags[i] != 0 : r % 2 == 0;
        EXPECT_EQ(bitmap_bit(bits.data(), i), expected) << "bit " << i;
      }
      start += kRangeLengths[r];
    }
    for (uint64_t i = total; i < bytes * 8; ++i) EXPECT_FALSE(bitmap_bit(bits.data(), i)) << "bit " << i;
  }
}

}  // namespace
}  // namespace sorvane::arrow
