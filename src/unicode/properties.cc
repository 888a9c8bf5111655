// Lookups in the generated property tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "unicode/tables.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::unicode {
namespace detail {

// Binary search on each range's start: upper_bound finds the first range starting after c, so only
// the range before it can hold c. For ranges {0x09–0x0D, 0x20–0x20} and c = 0x0B, the bound is the
// second range, and 0x0B <= 0x0D holds. The result is false when the array is empty or c lies
// below the first start.
bool in_ranges(const CodePointRange* ranges, size_t size, char32_t c) {
  // The last range starting at or before c is the only one that can hold it.
  const CodePointRange* it = std::upper_bound(
      ranges, ranges + size, c, [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

bool is_white_space_table(char32_t c) {
  return in_ranges(kWhiteSpaceRanges, kWhiteSpaceRangesSize, c);
}
bool is_alphabetic_table(char32_t c) {
  return in_ranges(kAlphabeticRanges, kAlphabeticRangesSize, c);
}
bool is_cased_table(char32_t c) { return in_ranges(kCasedRanges, kCasedRangesSize, c); }
bool is_case_ignorable_table(char32_t c) {
  return in_ranges(kCaseIgnorableRanges, kCaseIgnorableRangesSize, c);
}

}  // namespace detail

GeneralCategory general_category(char32_t c) {
  // Values above U+10FFFF return early, which also keeps the shift below within 32 bits.
  if (c > kMaxCodePoint) return GeneralCategory::kCn;
  constexpr uint32_t kMask = (1u << detail::kCategoryShift) - 1;
  // Setting every category bit makes a run starting exactly at c compare at or below key, while a
  // run starting at c + 1 compares above it.
  const uint32_t key = (static_cast<uint32_t>(c) << detail::kCategoryShift) | kMask;
  // Run 0 starts at U+0000, so the run before the upper bound always exists.
  const uint32_t* it =
      std::upper_bound(detail::kCategoryRuns, detail::kCategoryRuns + detail::kCategoryRunsSize, key);
  return static_cast<GeneralCategory>(*(it - 1) & kMask);
}

bool is_printable(char32_t c) {
  // ASCII is decided here, so U+0020 (Zs) stays printable while the Zs case below excludes other
  // spaces.
  if (c < 0x80) return c >= 0x20 && c != 0x7F;
  switch (general_category(c)) {
    case GeneralCategory::kCc:
    case GeneralCategory::kCf:
    case GeneralCategory::kCs:
    case GeneralCategory::kCo:
    case GeneralCategory::kCn:
    case GeneralCategory::kZl:
    case GeneralCategory::kZp:
    case GeneralCategory::kZs:
      return false;
    default:
      return true;
  }
}

bool is_grapheme_extend(char32_t c) {
  return (detail::grapheme_value(c) & detail::kGraphemeExtendBit) != 0;
}

bool is_extended_pictographic(char32_t c) {
  return (detail::grapheme_value(c) & detail::kGraphemeExtPictBit) != 0;
}

// The mask drops the Extended_Pictographic and Grapheme_Extend flag bits.
GraphemeBreak grapheme_break(char32_t c) {
  return static_cast<GraphemeBreak>(detail::grapheme_value(c) & detail::kGraphemeBreakMask);
}

}  // namespace sorvane::unicode
