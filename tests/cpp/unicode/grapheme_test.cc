/*
 * Tests grapheme cluster segmentation. next_grapheme_boundary steps from one boundary to the next,
 * and grapheme_count gives the number of clusters; every case checks both, so the two must agree.
 * Hand-written cases list the expected clusters, and joining them gives both the text and its
 * boundary offsets. Other tests cover invalid bytes and calls at or past the end. The Unicode
 * GraphemeBreakTest file is also checked when it is installed at a fixed path and names the
 * matching version.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_text.h"
#include "unicode/unicode.h"

namespace sorvane::unicode {
namespace {

using testing::describe;
using testing::utf8_of;

// Read at run time: the conformance test is skipped, not failed, when this file is absent or is
// for another Unicode version.
constexpr const char* kUcdTestFile = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

// Collects every boundary after offset 0 by calling next_grapheme_boundary from the last boundary
// until the end, so "ab" gives {1, 2} and empty text gives an empty vector. The loop ends only
// because each call moves pos forward.
std::vector<size_t> boundaries(std::string_view s) {
  std::vector<size_t> out;
  for (size_t pos = 0; pos < s.size();) {
    pos = next_grapheme_boundary(s, pos);
    out.push_back(pos);
  }
  return out;
}

// One hand-written segmentation case: a label for the trace and the clusters the text must split
// into.
struct ClusterCase {
  const char* name;
  std::vector<std::u32string> clusters;  // the expected segmentation
};

// Joins the clusters and checks both the count and where the boundaries fall.
void check(const std::vector<ClusterCase>& cases) {
  // Each expected boundary is the UTF-8 length of the text so far. For example, clusters {"a",
  // "\r\n", "b"} give the text "a\r\nb" and the boundaries {1, 3, 4}.
  for (const ClusterCase& c : cases) {
    std::string text;
    std::vector<size_t> want;
    for (const std::u32string& cluster : c.clusters) {
      text += utf8_of(cluster);
      want.push_back(text.size());
    }
    SCOPED_TRACE(std::string(c.name) + ": " + describe(text));
    EXPECT_EQ(grapheme_count(text), c.clusters.size());
    EXPECT_EQ(boundaries(text), want);
  }
}

// CR LF is the one pair of controls kept together. LF CR breaks, a CR before CR LF breaks, and tab
// and DEL are each a cluster of their own.
TEST(Graphemes, AsciiAndLineBreaks) {
  check({
      {"empty", {}},
      {"letters", {U"a", U"b", U"c"}},
      {"CR LF is one cluster", {U"a", U"\r\n", U"b"}},
      {"LF CR is two", {U"\n", U"\r"}},
      {"CR CR LF", {U"\r", U"\r\n"}},
      {"tab and DEL", {U"\t", U"x", U"\x7F"}},
  });
}

// Each row targets one break rule: marks and ZWJ extend, and ZWJ joins a following pictograph only
// when a pictograph came before it. Regional indicators pair up from the start of their run.
// Hangul jamo join by syllable shape. A prepend character attaches forward but not to a control,
// and nothing extends a CR or a control. The virama row expects a break, which its label ties to
// Unicode 15.0.
TEST(Graphemes, HardCases) {
  check({
      {"combining marks", {U"e\u0301\u0308", U"x"}},
      {"mark after CR stands alone", {U"\r", U"\u0301"}},
      {"mark after control stands alone", {U"\x01", U"\u0301"}},
      {"ascii prefix then mark", {U"a", U"b", U"c\u0301"}},
      {"emoji ZWJ sequence", {U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"}},
      {"ZWJ sequence with modifiers",
       {U"\U0001F469\U0001F3FD\u200D\U0001F4BB", U"!"}},
      {"ZWJ without pictograph before", {U"a\u200D", U"\U0001F600"}},
      {"pictograph ZWJ letter", {U"\U0001F600\u200D", U"a"}},
      {"flags: RI RI RI", {U"\U0001F1FA\U0001F1F8", U"\U0001F1EB"}},
      {"flags: four RI", {U"\U0001F1FA\U0001F1F8", U"\U0001F1EB\U0001F1F7"}},
      {"RI pair after letter", {U"a", U"\U0001F1FA\U0001F1F8", U"\U0001F1EB"}},
      {"Hangul L V T", {U"\u1100\u1161\u11A8", U"\u1100"}},
      {"Hangul L L V", {U"\u1100\u1100\u1161"}},
      {"Hangul LV T and LVT T", {U"\uAC00\u11A8", U"\uAC01\u11A8\u11A8"}},
      {"Hangul T L breaks", {U"\u11A8", U"\u1100"}},
      {"prepend joins what follows", {U"\u0600" "1", U"2"}},
      {"prepend before control breaks", {U"\u0600", U"\n"}},
      {"SpacingMark", {U"\u0915\u093F", U"\u0915"}},
      {"Devanagari virama: no GB9c in 15.0", {U"\u0915\u094D", U"\u0937"}},
      {"variation selector", {U"\u2764\uFE0F", U"a"}},
  });
}

// Each invalid byte forms its own cluster, so "a\xFF" "b" counts 3. A following combining mark
// still attaches to an invalid byte, so "\xFF" plus U+0301 counts 1. The three bytes of an encoded
// surrogate count 3.
TEST(Graphemes, InvalidBytesCountOneEach) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t count;
  };
  const std::vector<Case> cases = {
      {"lone continuation", "\x80", 1},
      {"cut short", "\xE2\x82", 2},
      {"between letters", "a\xFF" "b", 3},
      {"mark after invalid byte joins it", "\xFF\xCC\x81", 1},
      {"surrogate", "\xED\xA0\x80", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grapheme_count(c.bytes), c.count);
    EXPECT_EQ(boundaries(c.bytes).size(), c.count);
  }
}

// At or past the end, the function returns the text's size rather than the given position, so
// position 7 in "ab" gives 2.
TEST(Graphemes, BoundaryAtOrPastEnd) {
  EXPECT_EQ(next_grapheme_boundary("", 0), 0u);
  EXPECT_EQ(next_grapheme_boundary("ab", 2), 2u);
  EXPECT_EQ(next_grapheme_boundary("ab", 7), 2u);
}

// Parses "÷ 0020 × 0308 ÷" into the text and its expected interior and final boundaries.
bool parse_test_line(const std::string& line, std::string& text, std::vector<size_t>& want) {
  // Everything from '#' on is a comment in the UCD file and is dropped before tokenizing.
  std::istringstream in(line.substr(0, line.find('#')));
  std::string token;
  bool any = false;
  while (in >> token) {
    // A ÷ records a boundary. The leading ÷ at offset 0 is skipped while the text is still empty,
    // so want holds the same offsets that boundaries() yields, ending with the text's size.
    if (token == "\xC3\xB7") {  // ÷
      if (!text.empty()) want.push_back(text.size());
    } else if (token == "\xC3\x97") {  // ×
    } else {
      // Any other token is a hexadecimal code point. It is appended as UTF-8 so that the offsets
      // in want are byte offsets.
      append_utf8(static_cast<char32_t>(std::strtoul(token.c_str(), nullptr, 16)), text);
      any = true;
    }
  }
  // Lines with no code point, such as blank or comment-only lines, return false and are skipped by
  // the caller.
  return any;
}

TEST(Graphemes, UcdGraphemeBreakTest) {
  std::ifstream file(kUcdTestFile);
  if (!file) GTEST_SKIP() << kUcdTestFile << " is not installed";
  std::string line;
  // The header line must name the file with kUnicodeVersion, because a file for another version
  // can expect different breaks.
  std::getline(file, line);
  if (line.find("GraphemeBreakTest-" + std::string(kUnicodeVersion) + ".txt") == std::string::npos) {
    GTEST_SKIP() << kUcdTestFile << " is not of Unicode " << kUnicodeVersion << ": " << line;
  }
  size_t cases = 0;
  // number starts at 2 because the header line was already read, so each trace shows the file's
  // own line number.
  for (size_t number = 2; std::getline(file, line); ++number) {
    std::string text;
    std::vector<size_t> want;
    if (!parse_test_line(line, text, want)) continue;
    ++cases;
    SCOPED_TRACE("line " + std::to_string(number) + ": " + line);
    EXPECT_EQ(grapheme_count(text), want.size());
    EXPECT_EQ(boundaries(text), want);
  }
  // Guards against a file that parsed to almost nothing, which would otherwise pass with hardly
  // any checks run.
  EXPECT_GT(cases, 600u);
}

}  // namespace
}  // namespace sorvane::unicode
