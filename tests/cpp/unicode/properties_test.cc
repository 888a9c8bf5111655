/*
 * Tests the character property lookups: White_Space, Alphabetic, Cased and Case_Ignorable,
 * Grapheme_Extend, general category, printability, and the grapheme break property with
 * Extended_Pictographic. Most tests walk a table of code points and expected values, and hex()
 * names the code point in each trace. A few tests loop over all code points to prove an exact
 * count or an identity with the category test. One test compares the public functions with the
 * detail:: tables across ASCII. Rows for characters added in 15.1 expect them to be unassigned,
 * which pins the data to Unicode 15.0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "unicode/tables.h"
#include "unicode/unicode.h"

namespace sorvane::unicode {
namespace {

// Formats a code point as U+ followed by at least four uppercase hex digits, so 0x41 gives
// "U+0041" and 0x1F600 gives "U+1F600". Sixteen bytes hold even "U+FFFFFFFF".
std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// One row of a yes/no property table: the code point and whether the property should hold for it.
struct Membership {
  char32_t c;
  bool member;
};

TEST(WhiteSpace, HasExactlyThe25CodePointsOfPropList) {
  const std::vector<char32_t> members = {
      0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
  };
  // Checks the list itself, so the full count below compares against the same 25 entries.
  ASSERT_EQ(members.size(), 25u);
  for (char32_t c : members) {
    SCOPED_TRACE(hex(c));
    EXPECT_TRUE(is_white_space(c));
  }
  size_t count = 0;
  // Summing the bools over every code point proves that nothing outside the list is white space,
  // not just that each listed entry is.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) count += is_white_space(c);
  EXPECT_EQ(count, 25u);
}

// The last value, 0x110000, is one past the largest code point and checks that out-of-range input
// is rejected.
TEST(WhiteSpace, ExcludesLookAlikes) {
  // Separators and format characters that are not White_Space.
  for (char32_t c : {0x0000, 0x0008, 0x000E, 0x001C, 0x001F, 0x0021, 0x007F, 0x180E, 0x200B,
                     0x200C, 0x200D, 0x2060, 0xFEFF, 0x110000}) {
    SCOPED_TRACE(hex(c));
    EXPECT_FALSE(is_white_space(c));
  }
}

// Alphabetic must cover letters of every category, letter numbers and Other_Alphabetic marks such
// as U+0345. It must exclude digits, punctuation, plain combining marks, ZWJ, U+FFFD and emoji.
TEST(Alphabetic, Cases) {
  const std::vector<Membership> cases = {
      {U'A', true},     {U'Z', true},     {U'a', true},     {U'z', true},
      {0x00AA, true},   // FEMININE ORDINAL INDICATOR (Lo)
      {0x00E9, true},   {0x0416, true},   // é, Ж
      {0x0345, true},   // COMBINING GREEK YPOGEGRAMMENI (Other_Alphabetic)
      {0x02B0, true},   // MODIFIER LETTER SMALL H (Lm)
      {0x0E01, true},   {0x3042, true},   {0x4E00, true},   {0xAC00, true},
      {0x2160, true},   // ROMAN NUMERAL ONE (Nl)
      {0x10400, true},  {0x20000, true},
      {0x31350, true},  // CJK Extension H, new in 15.0
      {0x2EBF0, false}, // CJK Extension I arrives in 15.1: unassigned here
      {U'0', false},    {U'_', false},    {U'-', false},    {U'@', false},
      {U'[', false},    {U'`', false},    {U'{', false},    {0x007F, false},
      {0x00B7, false},  {0x00D7, false},  {0x0300, false},  {0x0660, false},
      {0x200D, false},  {0xFFFD, false},  {0x1F600, false}, {0x110000, false},
  };
  for (const Membership& m : cases) {
    SCOPED_TRACE(hex(m.c));
    EXPECT_EQ(is_alphabetic(m.c), m.member);
  }
}

// Apostrophe, period, colon, caret and backtick are case-ignorable, while space and hyphen are
// not; this matches how the final-sigma cases in the case tests skip them or stop at them. U+0345
// and U+02B0 are both cased and ignorable.
TEST(CaseProperties, Cases) {
  struct Case {
    char32_t c;
    bool cased;
    bool ignorable;
  };
  const std::vector<Case> cases = {
      {U'a', true, false},    {U'Q', true, false},    {U'1', false, false},
      {U'\'', false, true},   {U'.', false, true},    {U':', false, true},
      {U'^', false, true},    {U'`', false, true},    {U' ', false, false},
      {U'-', false, false},   {0x00AD, false, true},  // SOFT HYPHEN (Cf)
      {0x00B7, false, true},  {0x2019, false, true},  // MIDDLE DOT, RIGHT SINGLE QUOTATION MARK
      {0x0301, false, true},  {0x03A3, true, false},  {0x03C2, true, false},
      {0x0345, true, true},   // cased and case-ignorable at once
      {0x02B0, true, true},   {0x01C5, true, false},  {0x2160, true, false},
      {0x24B6, true, false},  // CIRCLED LATIN CAPITAL LETTER A (So, Other_Uppercase)
      {0x4E00, false, false}, {0x05D0, false, false}, {0x1F600, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c));
    EXPECT_EQ(is_cased(c.c), c.cased);
    EXPECT_EQ(is_case_ignorable(c.c), c.ignorable);
  }
}

// For every ASCII code point the public functions must equal the detail:: table lookups, so any
// separate handling of ASCII cannot drift from the tables.
TEST(AsciiFastPaths, AgreeWithTheTables) {
  for (char32_t c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(hex(c));
    EXPECT_EQ(is_white_space(c), detail::is_white_space_table(c));
    EXPECT_EQ(is_alphabetic(c), detail::is_alphabetic_table(c));
    EXPECT_EQ(is_cased(c), detail::is_cased_table(c));
    EXPECT_EQ(is_case_ignorable(c), detail::is_case_ignorable_table(c));
  }
}

// Covers Mn and Me marks and Other_Grapheme_Extend additions, and keeps spacing marks, letters,
// Hangul jamo and out-of-range values out.
TEST(GraphemeExtend, Cases) {
  const std::vector<Membership> cases = {
      {0x0300, true},    {0x0489, true},    // Mn, Me
      {0x200C, true},    // ZERO WIDTH NON-JOINER (Other_Grapheme_Extend)
      {0xFF9E, true},    // HALFWIDTH KATAKANA VOICED SOUND MARK (Other_Grapheme_Extend)
      {0xE0100, true},   // VARIATION SELECTOR-17
      {0x200D, false},   // ZWJ has its own break class
      {0x1F3FB, false},  // emoji modifier: Extend for clusters, not Grapheme_Extend
      {0x0903, false},   // Mc
      {U'a', false},     {0x1100, false},   {0x110000, false},
  };
  for (const Membership& m : cases) {
    SCOPED_TRACE(hex(m.c));
    EXPECT_EQ(is_grapheme_extend(m.c), m.member);
  }
}

// The rows cover all 30 general categories. Unassigned, out-of-range and even 0xFFFFFFFF map to
// Cn, so any 32-bit input gets a category.
TEST(GeneralCategory, Cases) {
  using GC = GeneralCategory;
  struct Case {
    char32_t c;
    GC category;
  };
  const std::vector<Case> cases = {
      {U'A', GC::kLu},     {U'a', GC::kLl},     {0x01C5, GC::kLt},   {0x02B0, GC::kLm},
      {0x4E00, GC::kLo},   {0x3400, GC::kLo},   {0xAC01, GC::kLo},   {0x20000, GC::kLo},
      {0x0300, GC::kMn},   {0x0903, GC::kMc},   {0x20DD, GC::kMe},   {U'0', GC::kNd},
      {0x2160, GC::kNl},   {0x00B2, GC::kNo},   {U'_', GC::kPc},     {U'-', GC::kPd},
      {U'(', GC::kPs},     {U')', GC::kPe},     {0x00AB, GC::kPi},   {0x00BB, GC::kPf},
      {U'!', GC::kPo},     {U'+', GC::kSm},     {U'$', GC::kSc},     {U'^', GC::kSk},
      {0x00A9, GC::kSo},   {U' ', GC::kZs},     {0x00A0, GC::kZs},   {0x3000, GC::kZs},
      {0x2028, GC::kZl},   {0x2029, GC::kZp},   {0x0000, GC::kCc},   {0x001F, GC::kCc},
      {0x007F, GC::kCc},   {0x0085, GC::kCc},   {0x009F, GC::kCc},   {0x00AD, GC::kCf},
      {0x200B, GC::kCf},   {0xFEFF, GC::kCf},   {0xE0001, GC::kCf},  {0xD800, GC::kCs},
      {0xDFFF, GC::kCs},   {0xE000, GC::kCo},   {0xF8FF, GC::kCo},   {0xF0000, GC::kCo},
      {0x10FFFD, GC::kCo}, {0x0378, GC::kCn},   {0xFFFF, GC::kCn},   {0x10FFFF, GC::kCn},
      {0x110000, GC::kCn}, {0xFFFFFFFF, GC::kCn},
      {0x1F6DC, GC::kSo},  // WIRELESS, new in 15.0
      {0x31350, GC::kLo},  // CJK Extension H, new in 15.0
      {0x2FFC, GC::kCn},   // assigned only in 15.1
      {0x2EBF0, GC::kCn},  // CJK Extension I, 15.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c));
    // Both sides are cast to int, so a mismatch prints as plain numbers.
    EXPECT_EQ(static_cast<int>(general_category(c.c)), static_cast<int>(c.category));
  }
}

// Printable is false for controls, format characters, surrogates, private use, unassigned code
// points and separators, including no-break space and U+3000. The ASCII space is the one separator
// the table expects to be printable.
TEST(Printable, FollowsTheOtherAndSeparatorCategories) {
  const std::vector<Membership> cases = {
      {U'a', true},     {U' ', true},     {U'~', true},     {0x00E9, true},
      {0x0300, true},   {0x4E00, true},   {0x1F600, true},  {0xFFFD, true},
      {0x0000, false},  {U'\n', false},   {0x007F, false},  {0x0085, false},
      {0x00A0, false},  {0x00AD, false},  {0x200B, false},  {0x200E, false},
      {0x2028, false},  {0x2029, false},  {0x3000, false},  {0xFEFF, false},
      {0xD800, false},  {0xE000, false},  {0x0378, false},  {0x10FFFF, false},
  };
  for (const Membership& m : cases) {
    SCOPED_TRACE(hex(m.c));
    EXPECT_EQ(is_printable(m.c), m.member);
  }
  // Everywhere else it is exactly the category test.
  using GC = GeneralCategory;
  // From 0x21 upward the identity is checked for every code point. ASSERT stops at the first
  // mismatch instead of reporting each one. Below 0x21 the table above covers the cases, including
  // space, which is Zs yet printable.
  for (char32_t c = 0x21; c <= 0x10FFFF; ++c) {
    const GC g = general_category(c);
    const bool escaped = g == GC::kCc || g == GC::kCf || g == GC::kCs || g == GC::kCo ||
                         g == GC::kCn || g == GC::kZl || g == GC::kZp || g == GC::kZs;
    ASSERT_EQ(is_printable(c), !escaped) << hex(c);
  }
}

// Hangul syllables split into LV and LVT by position, so U+AC00 is LV and U+AC01 is LVT. U+1FFFD
// is unassigned yet still Extended_Pictographic. The tag character U+E0020 is Extend, while
// U+E1000 is Other.
TEST(GraphemeBreakProperty, Cases) {
  using GB = GraphemeBreak;
  struct Case {
    char32_t c;
    GB value;
    bool pictographic;
  };
  const std::vector<Case> cases = {
      {U'a', GB::kOther, false},
      {U'\r', GB::kCR, false},
      {U'\n', GB::kLF, false},
      {0x0000, GB::kControl, false},
      {0x200B, GB::kControl, false},
      {0x0300, GB::kExtend, false},
      {0x1F3FB, GB::kExtend, false},
      {0x200D, GB::kZWJ, false},
      {0x1F1E6, GB::kRegionalIndicator, false},
      {0x0600, GB::kPrepend, false},
      {0x0903, GB::kSpacingMark, false},
      {0x1100, GB::kL, false},
      {0x1160, GB::kV, false},
      {0x11A8, GB::kT, false},
      {0xAC00, GB::kLV, false},
      {0xAC01, GB::kLVT, false},
      {0xD7A3, GB::kLVT, false},
      {0x00A9, GB::kOther, true},
      {0x1F600, GB::kOther, true},
      {0x1FFFD, GB::kOther, true},  // unassigned but reserved as pictographic
      {0xE0020, GB::kExtend, false},
      {0xE1000, GB::kOther, false},
      {0x10FFFF, GB::kOther, false},
      {0x110000, GB::kOther, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c));
    EXPECT_EQ(static_cast<int>(grapheme_break(c.c)), static_cast<int>(c.value));
    EXPECT_EQ(is_extended_pictographic(c.c), c.pictographic);
  }
}

}  // namespace
}  // namespace sorvane::unicode
