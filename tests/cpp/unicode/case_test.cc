/*
 * Tests to_lower_full against tables of UTF-8 input and expected output, with every table run
 * through one shared checker that shows code points on failure. The cases cover ASCII, one-to-one
 * mappings, characters that must stay as they are, the multi-code-point mapping of dotted capital
 * I, the context rule that picks final or medial sigma, and replacement of invalid bytes. Two more
 * tests use the form that writes into a caller's string, and a long input whose expected output is
 * built in a loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_text.h"
#include "unicode/unicode.h"

namespace sorvane::unicode {
namespace {

using testing::describe;
using testing::utf8_of;

// One row of a lowercasing table: a label for the trace, the UTF-8 input and the exact UTF-8 the
// function must return.
struct LowerCase {
  const char* name;
  std::string in;
  std::string want;
};

// Runs each row through the one-argument to_lower_full. SCOPED_TRACE attaches the label and the
// input's code points to every failure, and EXPECT_EQ does not abort, so one bad row is named
// without hiding the rows after it.
void check(const std::vector<LowerCase>& cases) {
  for (const LowerCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + describe(c.in));
    const std::string got = to_lower_full(c.in);
    // Both strings are shown as U+ code points because raw UTF-8 of combining marks or invisible
    // characters is hard to read in a failure message.
    EXPECT_EQ(got, c.want) << describe(got) << " != " << describe(c.want);
  }
}

TEST(ToLowerFull, Ascii) {
  // The bounds row puts A and Z beside '@' and '[', the characters just outside the uppercase
  // range, so an off-by-one in the ASCII range test would show.
  check({
      {"empty", "", ""},
      {"letters", "Hello WORLD", "hello world"},
      {"all of ascii's punctuation unchanged", "@[`{ 09-_~\t\x7F", "@[`{ 09-_~\t\x7F"},
      {"bounds", "AZaz@[", "azaz@["},
  });
}

// Each row maps one code point to one code point. The sign characters lower to letters of other
// blocks, and the Kelvin sign lowers to ASCII 'k', so a multi-byte input can shrink to a single
// byte. The titlecase digraph lowers the same as its uppercase form.
TEST(ToLowerFull, SingleCodePointMappings) {
  check({
      {"latin-1", utf8_of(U"\u00C9T\u00C9"), utf8_of(U"\u00E9t\u00E9")},
      {"alternating capitals", utf8_of(U"\u0100\u0101\u0102"), utf8_of(U"\u0101\u0101\u0103")},
      {"titlecase digraph", utf8_of(U"\u01C4\u01C5\u01C6"), utf8_of(U"\u01C6\u01C6\u01C6")},
      {"cyrillic", utf8_of(U"\u0416\u0401"), utf8_of(U"\u0436\u0451")},
      {"ohm sign", utf8_of(U"\u2126"), utf8_of(U"\u03C9")},
      {"kelvin sign", utf8_of(U"\u212A"), "k"},
      {"angstrom sign", utf8_of(U"\u212B"), utf8_of(U"\u00E5")},
      {"capital sharp s", utf8_of(U"\u1E9E"), utf8_of(U"\u00DF")},
      {"greek with prosgegrammeni", utf8_of(U"\u1F88"), utf8_of(U"\u1F80")},
      {"cherokee", utf8_of(U"\u13A0"), utf8_of(U"\uAB70")},
      {"georgian mtavruli", utf8_of(U"\u1C90"), utf8_of(U"\u10D0")},
      {"deseret", utf8_of(U"\U00010400"), utf8_of(U"\U00010428")},
      {"circled letter", utf8_of(U"\u24B6"), utf8_of(U"\u24D0")},
  });
}

// These must come back byte for byte: sharp s and the fi ligature are not expanded when lowering,
// and text that is already lowercase or uncased is left alone.
TEST(ToLowerFull, UnchangedCharacters) {
  check({
      {"sharp s", utf8_of(U"stra\u00DFe"), utf8_of(U"stra\u00DFe")},
      {"dotless i", utf8_of(U"\u0131"), utf8_of(U"\u0131")},
      {"ligature", utf8_of(U"\uFB01"), utf8_of(U"\uFB01")},
      {"cjk and emoji", utf8_of(U"\u4E2D\U0001F600"), utf8_of(U"\u4E2D\U0001F600")},
      {"small letters", utf8_of(U"\u03B1\u0436"), utf8_of(U"\u03B1\u0436")},
  });
}

TEST(ToLowerFull, MultiCodePointMapping) {
  check({
      {"dotted capital I", utf8_of(U"\u0130"), utf8_of(U"i\u0307")},
      {"in a word", utf8_of(U"\u0130STANBUL"), utf8_of(U"i\u0307stanbul")},
      {"plain I beside it", utf8_of(U"I\u0130I"), utf8_of(U"ii\u0307i")},
  });
}

// Capital sigma becomes final sigma only when a cased character comes before it, skipping
// case-ignorables, and no cased character comes after it, again skipping case-ignorables;
// otherwise it becomes medial sigma. For example "ab:'Σ" gives ς because ':' and the apostrophe
// are ignorable and 'b' is cased. "ab1Σ" gives σ because the digit is neither cased nor ignorable,
// which stops the backward search.
TEST(ToLowerFull, FinalSigma) {
  // U+0345 is both cased and case-ignorable, and it counts as cased on either side: placed before
  // the sigma it makes the sigma final, and placed after it makes the sigma medial. A replacement
  // character after the sigma is not cased, so the sigma stays final.
  check({
      {"alone", utf8_of(U"\u03A3"), utf8_of(U"\u03C3")},
      {"word end", utf8_of(U"\u0391\u03A3"), utf8_of(U"\u03B1\u03C2")},
      {"word start", utf8_of(U"\u03A3\u0391"), utf8_of(U"\u03C3\u03B1")},
      {"inside a word", utf8_of(U"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3"),
       utf8_of(U"\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C2")},
      {"two words", utf8_of(U"\u0391\u03A3 \u0391\u03A3"), utf8_of(U"\u03B1\u03C2 \u03B1\u03C2")},
      {"before punctuation", utf8_of(U"\u0391\u03A3!"), utf8_of(U"\u03B1\u03C2!")},
      {"ignorable then end", utf8_of(U"\u0391\u03A3."), utf8_of(U"\u03B1\u03C2.")},
      {"ignorable then letter", utf8_of(U"\u0391\u03A3.\u0391"), utf8_of(U"\u03B1\u03C3.\u03B1")},
      {"combining mark after", utf8_of(U"\u0391\u03A3\u0301"), utf8_of(U"\u03B1\u03C2\u0301")},
      {"ignorable before", utf8_of(U"\u0391'\u03A3"), utf8_of(U"\u03B1'\u03C2")},
      {"only ignorables before", utf8_of(U"'\u03A3"), utf8_of(U"'\u03C3")},
      {"space before", utf8_of(U"\u0391 \u03A3"), utf8_of(U"\u03B1 \u03C3")},
      {"ascii letter before", utf8_of(U"a\u03A3"), utf8_of(U"a\u03C2")},
      {"ascii run ends in ignorable", utf8_of(U"ab:'\u03A3"), utf8_of(U"ab:'\u03C2")},
      {"ascii run ends in digit", utf8_of(U"ab1\u03A3"), utf8_of(U"ab1\u03C3")},
      {"ascii letter after", utf8_of(U"\u0391\u03A3b"), utf8_of(U"\u03B1\u03C3b")},
      {"digit before", utf8_of(U"1\u03A3"), utf8_of(U"1\u03C3")},
      {"cased and ignorable before", utf8_of(U"\u0345\u03A3"), utf8_of(U"\u0345\u03C2")},
      {"cased and ignorable after", utf8_of(U"\u0391\u03A3\u0345"), utf8_of(U"\u03B1\u03C3\u0345")},
      {"invalid byte after", utf8_of(U"\u0391\u03A3") + "\xFF",
       utf8_of(U"\u03B1\u03C2\uFFFD")},
      {"small sigma untouched", utf8_of(U"\u0391\u03C3"), utf8_of(U"\u03B1\u03C3")},
  });
}

// Each byte that cannot start or continue a valid sequence becomes one U+FFFD. "AB\xE2\x82" ends
// with a cut-short three-byte sequence and gives "ab" plus two replacements. An encoded surrogate
// gives three replacements, one per byte.
TEST(ToLowerFull, InvalidBytesBecomeReplacements) {
  check({
      {"lone continuation", "A\x80" "B", utf8_of(U"a\uFFFDb")},
      {"cut short", "AB\xE2\x82", utf8_of(U"ab\uFFFD\uFFFD")},
      {"surrogate", "\xED\xA0\x80", utf8_of(U"\uFFFD\uFFFD\uFFFD")},
  });
}

// The two-argument form must overwrite whatever the string held rather than append to it; the
// empty input checks that the buffer is cleared as well.
TEST(ToLowerFull, ReplacesTheOutputBuffer) {
  std::string out = "stale";
  to_lower_full("ABC", out);
  EXPECT_EQ(out, "abc");
  to_lower_full("", out);
  EXPECT_EQ(out, "");
}

// One alpha, then 100000 sigmas, each followed by a combining acute. Every sigma except the last
// sees another cased sigma past its ignorable mark and lowers to σ. The last sigma has nothing
// after its mark and becomes ς.
TEST(ToLowerFull, ManySigmasAfterIgnorablesStayLinear) {
  // Each sigma's look-ahead stops at the next sigma, so this is not quadratic.
  std::u32string in = U"\u0391";
  for (int i = 0; i < 100000; ++i) in += U"\u03A3\u0301";
  const std::string got = to_lower_full(utf8_of(in));
  std::u32string want = U"\u03B1";
  // 99999 medial sigmas plus the final one appended below account for all 100000 input sigmas.
  for (int i = 0; i < 99999; ++i) want += U"\u03C3\u0301";
  want += U"\u03C2\u0301";
  EXPECT_EQ(got, utf8_of(want));
}

}  // namespace
}  // namespace sorvane::unicode
