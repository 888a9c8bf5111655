// Unicode properties and text operations from tables generated from one pinned
// Unicode version (see README.md). The grapheme count of a key is stored in the
// archive and recomputed at lookup, so these results must never follow a
// system library's Unicode version.
//
// UTF-8 input may be invalid: each byte that does not begin a well-formed
// sequence is treated as one U+FFFD code point (see utf8.h).
//
// Predicates take any char32_t; values above U+10FFFF are unassigned (Cn) and
// have no property. None of them allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ascii.h"

namespace sorvane::unicode {

// The version of the Unicode Character Database the tables were generated from.
inline constexpr std::string_view kUnicodeVersion = "15.0.0";

namespace detail {
bool is_white_space_table(char32_t c);
bool is_alphabetic_table(char32_t c);
bool is_cased_table(char32_t c);
bool is_case_ignorable_table(char32_t c);
}  // namespace detail

// ---------------------------------------------------------------------------
// General category

enum class GeneralCategory : uint8_t {
  kLu, kLl, kLt, kLm, kLo,                     // letters
  kMn, kMc, kMe,                               // marks
  kNd, kNl, kNo,                               // numbers
  kPc, kPd, kPs, kPe, kPi, kPf, kPo,           // punctuation
  kSm, kSc, kSk, kSo,                          // symbols
  kZs, kZl, kZp,                               // separators
  kCc, kCf, kCs, kCo, kCn,                     // other; kCn = unassigned
};

GeneralCategory general_category(char32_t c);

// False for the categories Cc Cf Cs Co Cn Zl Zp Zs, the characters a repr
// writes as an escape, except U+0020 SPACE (Zs), which stays printable as in
// Python's str.isprintable.
bool is_printable(char32_t c);

// ---------------------------------------------------------------------------
// Binary properties

// White_Space (PropList.txt): 25 code points.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return detail::is_white_space_table(c);
}

// Alphabetic (DerivedCoreProperties.txt).
inline bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
  return detail::is_alphabetic_table(c);
}

// Cased (DerivedCoreProperties.txt).
inline bool is_cased(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(static_cast<char>(c));
  return detail::is_cased_table(c);
}

// Case_Ignorable (DerivedCoreProperties.txt); in ASCII: ' . : ^ `
inline bool is_case_ignorable(char32_t c) {
  if (c < 0x80) return c == 0x27 || c == 0x2E || c == 0x3A || c == 0x5E || c == 0x60;
  return detail::is_case_ignorable_table(c);
}

// Grapheme_Extend (DerivedCoreProperties.txt).
bool is_grapheme_extend(char32_t c);

// Extended_Pictographic (emoji/emoji-data.txt).
bool is_extended_pictographic(char32_t c);

// ---------------------------------------------------------------------------
// Case mapping

// Replaces out with the full lower-case mapping of utf8: the multi-character
// mappings of SpecialCasing.txt without a condition (U+0130 -> "i\u0307") and
// the Final_Sigma condition (U+03A3 becomes U+03C2 when preceded by a cased
// letter, skipping case-ignorable ones, and not followed by one), but no rule
// tied to a language. A letter both cased and case-ignorable (U+0345, some
// modifier letters) counts as the cased letter, as the Standard's expression
// for the condition reads; Python's str.lower skips it as ignorable instead.
// Invalid bytes come out as U+FFFD, so out is always valid UTF-8. utf8 must
// not view out's own buffer.
void to_lower_full(std::string_view utf8, std::string& out);
std::string to_lower_full(std::string_view utf8);

// ---------------------------------------------------------------------------
// Extended grapheme clusters (UAX #29 of Unicode 15.0: rules GB3-GB13, with
// GB9a/GB9b and GB11 emoji ZWJ sequences; the Indic conjunct rule GB9c arrived
// in 15.1 and is not applied)

enum class GraphemeBreak : uint8_t {
  kOther, kCR, kLF, kControl, kExtend, kZWJ, kRegionalIndicator,
  kPrepend, kSpacingMark, kL, kV, kT, kLV, kLVT,
};

// Grapheme_Cluster_Break (auxiliary/GraphemeBreakProperty.txt).
GraphemeBreak grapheme_break(char32_t c);

// Number of extended grapheme clusters in utf8; 0 for the empty string.
size_t grapheme_count(std::string_view utf8);

// Byte offset of the first cluster boundary after pos, or utf8.size() when pos
// is at or past the end. pos must itself be a boundary (0 or a previous result),
// since the rules look back no further than the start of the cluster.
size_t next_grapheme_boundary(std::string_view utf8, size_t pos);

}  // namespace sorvane::unicode
