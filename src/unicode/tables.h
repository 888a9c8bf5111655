// Layout of the generated tables (*.gen.cc, written by tools/gen_unicode.py).
// Internal to src/unicode and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane::unicode::detail {

// Inclusive range of code points; arrays of them are sorted and disjoint.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

extern const CodePointRange kWhiteSpaceRanges[];
extern const size_t kWhiteSpaceRangesSize;
extern const CodePointRange kAlphabeticRanges[];
extern const size_t kAlphabeticRangesSize;
extern const CodePointRange kCasedRanges[];
extern const size_t kCasedRangesSize;
extern const CodePointRange kCaseIgnorableRanges[];
extern const size_t kCaseIgnorableRangesSize;

bool in_ranges(const CodePointRange* ranges, size_t size, char32_t c);

// General category runs, each (first code point << kCategoryShift) | category;
// the first run starts at U+0000 and a run lasts until the next one starts.
inline constexpr unsigned kCategoryShift = 5;
extern const uint32_t kCategoryRuns[];
extern const size_t kCategoryRunsSize;

// Grapheme table values: GraphemeBreak in the low 4 bits, plus flags.
inline constexpr uint8_t kGraphemeBreakMask = 0x0F;
inline constexpr uint8_t kGraphemeExtPictBit = 0x10;
inline constexpr uint8_t kGraphemeExtendBit = 0x20;
inline constexpr unsigned kGraphemeBlockShift = 8;
extern const uint8_t kGraphemeStage1[];
extern const size_t kGraphemeStage1Size;
extern const uint8_t kGraphemeStage2[];
extern const size_t kGraphemeStage2Size;

// Two-stage lookup; blocks past the end of stage 1 are all GraphemeBreak::kOther.
inline uint8_t grapheme_value(char32_t c) {
  const size_t block = c >> kGraphemeBlockShift;
  if (block >= kGraphemeStage1Size) return 0;
  return kGraphemeStage2[(static_cast<size_t>(kGraphemeStage1[block]) << kGraphemeBlockShift) |
                         (c & ((1u << kGraphemeBlockShift) - 1))];
}

// first, first + stride, ..., first + span map to code point + delta; the
// code points between the strides have no mapping of their own in this run.
struct LowerRun {
  char32_t first;
  uint16_t span;
  uint16_t stride;
  int32_t delta;
};
extern const LowerRun kLowerRuns[];
extern const size_t kLowerRunsSize;

// A lower-case mapping to 2 or 3 code points; unused slots are 0.
struct LowerSpecial {
  char32_t code_point;
  char32_t to[3];
};
extern const LowerSpecial kLowerSpecial[];
extern const size_t kLowerSpecialSize;

}  // namespace sorvane::unicode::detail
