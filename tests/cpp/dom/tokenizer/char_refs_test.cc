/*
 * Tests the named and numeric character reference lookups and the UTF-8 encoder the tokenizer
 * uses. Named matching is checked on fixed cases and, when python3 can be run, against every name
 * in Python's html.entities.html5 table. A second python3 run regenerates the committed table
 * source, and the result must match it byte for byte. Both Python tests write to a temporary file,
 * read it back and delete it, and both are skipped without python3.
 */
#include "dom/char_refs/char_refs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dom/tokenizer/numeric_char_ref.h"
#include "unicode/utf8.h"

namespace sorvane::dom::html {
namespace {

// encode_utf8 writes into buf and returns the number of bytes it wrote, at most 4 here.
std::string utf8_of(char32_t cp) {
  char buf[4];
  return std::string(buf, unicode::encode_utf8(cp, buf));
}

// std::system returns 0 only when the shell command exits with success.
bool python3_available() { return std::system("python3 -c \"pass\" > /dev/null 2>&1") == 0; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file name carries the test run's random seed, so runs with different seeds use different
// files.
std::filesystem::path temp_path(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("sorvane_") + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name);
}

TEST(NamedCharRefs, LongestMatch) {
  struct Case {
    std::string_view text;
    size_t length;
    std::string_view utf8;
  };
  // length counts the bytes of text that the match used. "notit;" falls back to "not" (3) after
  // "notin;" fails at the fifth byte. A truncated long name, a digit, '#' or a non-ASCII byte
  // matches nothing.
  const Case cases[] = {
      {"amp;", 4, "&"},
      {"amp", 3, "&"},
      {"ampx", 3, "&"},
      {"AMP;x", 4, "&"},
      {"notin;", 6, "\xE2\x88\x89"},
      {"notit;", 3, "\xC2\xAC"},
      {"not", 3, "\xC2\xAC"},
      {"noti", 3, "\xC2\xAC"},
      {"CounterClockwiseContourIntegral;", 32, "\xE2\x88\xB3"},
      {"CounterClockwiseContourIntegral;;", 32, "\xE2\x88\xB3"},
      {"CounterClockwiseContourIntegra", 0, ""},
      {"NotNestedGreaterGreater;", 24, "\xE2\xAA\xA2\xCC\xB8"},
      {"fjlig;", 6, "fj"},
      {"zwnj;", 5, "\xE2\x80\x8C"},
      {"AElig", 5, "\xC3\x86"},
      {"Aacute;", 7, "\xC3\x81"},
      {"", 0, ""},
      {"a", 0, ""},
      {"am", 0, ""},
      {"zzz;", 0, ""},
      {"1;", 0, ""},
      {";", 0, ""},
      {"#65;", 0, ""},
      {"\xC3\xA9;", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NamedCharRef r = match_named_char_ref(c.text);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.matched(), c.length != 0);
    EXPECT_EQ(r.utf8_view(), c.utf8);
  }
  // Some names give two code points, stored in order.
  const NamedCharRef two = match_named_char_ref("NotNestedGreaterGreater;");
  ASSERT_EQ(two.code_point_count, 2);
  EXPECT_EQ(two.code_points[0], U'\u2AA2');
  EXPECT_EQ(two.code_points[1], U'\u0338');
  // The table holds 2231 names, and the Python test counts the same number.
  EXPECT_EQ(named_char_ref_count(), 2231u);
}

// Every name of Python's table, alone and followed by other bytes, finds
// itself with the right characters.
TEST(NamedCharRefs, WholeTableAgreesWithPython) {
  if (!python3_available()) GTEST_SKIP() << "python3 not available";
  const auto out = temp_path("entities.txt");
  // Python prints each name, a space, then its code points in decimal; the loop below rebuilds the
  // expected UTF-8 from those numbers.
  const std::string cmd =
      "python3 -c \"import html.entities as e\n"
      "for k, v in sorted(e.html5.items()): print(k, ' '.join(str(ord(c)) for c in v))\" > \"" +
      out.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::istringstream lines(read_file(out));
  std::filesystem::remove(out);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::string expected;
    for (uint32_t cp; fields >> cp;) expected += utf8_of(cp);
    SCOPED_TRACE(name);
    // Bytes after the name that cannot extend it must not change the match.
    for (const std::string& text : {name, name + "x", name + ";", name + "=1"}) {
      const NamedCharRef r = match_named_char_ref(text);
      // A legacy name followed by ';' matches the longer name with ';'.
      const bool longer = text == name + ";" && name.back() != ';';
      // For a legacy name followed by ';' only the length is checked; the characters of the longer
      // name are checked on that name's own line.
      ASSERT_EQ(r.length, name.size() + (longer ? 1 : 0));
      if (!longer) {
        ASSERT_EQ(r.utf8_view(), expected);
      }
    }
    ++count;
  }
  // Each line is one name, so the two counts must agree.
  EXPECT_EQ(count, named_char_ref_count());
}

TEST(NumericCharRefs, Replacements) {
  using E = ParseError;
  struct Case {
    uint32_t value;
    char32_t code_point;
    bool has_error;
    ParseError error;
  };
  // Null, out-of-range and surrogate values become U+FFFD. Noncharacters and controls keep their
  // value and are flagged, except some values in 0x80 to 0x9F that map to other characters, such
  // as 0x80 to 0x20AC; 0x81, 0x8D and 0x9D stay as they are. Tab, LF, FF and space pass without
  // error, while 0x0D is flagged.
  const Case cases[] = {
      {0x41, 0x41, false, {}},
      {0x09, 0x09, false, {}},
      {0x0A, 0x0A, false, {}},
      {0x0C, 0x0C, false, {}},
      {0x20, 0x20, false, {}},
      {0xA0, 0xA0, false, {}},
      {0x10FFFD, 0x10FFFD, false, {}},
      {0, 0xFFFD, true, E::kNullCharacterReference},
      {0x110000, 0xFFFD, true, E::kCharacterReferenceOutsideUnicodeRange},
      {0xFFFFFFFF, 0xFFFD, true, E::kCharacterReferenceOutsideUnicodeRange},
      {0xD800, 0xFFFD, true, E::kSurrogateCharacterReference},
      {0xDFFF, 0xFFFD, true, E::kSurrogateCharacterReference},
      {0xFDD0, 0xFDD0, true, E::kNoncharacterCharacterReference},
      {0xFDEF, 0xFDEF, true, E::kNoncharacterCharacterReference},
      {0xFFFE, 0xFFFE, true, E::kNoncharacterCharacterReference},
      {0x10FFFF, 0x10FFFF, true, E::kNoncharacterCharacterReference},
      {0x1FFFF, 0x1FFFF, true, E::kNoncharacterCharacterReference},
      {0x01, 0x01, true, E::kControlCharacterReference},
      {0x0D, 0x0D, true, E::kControlCharacterReference},
      {0x7F, 0x7F, true, E::kControlCharacterReference},
      {0x80, 0x20AC, true, E::kControlCharacterReference},
      {0x81, 0x81, true, E::kControlCharacterReference},
      {0x8C, 0x0152, true, E::kControlCharacterReference},
      {0x8D, 0x8D, true, E::kControlCharacterReference},
      {0x92, 0x2019, true, E::kControlCharacterReference},
      {0x9D, 0x9D, true, E::kControlCharacterReference},
      {0x9F, 0x0178, true, E::kControlCharacterReference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const NumericCharRef r = resolve_numeric_char_ref(c.value);
    // Both sides are cast to uint32_t so that a mismatch prints as numbers.
    EXPECT_EQ(static_cast<uint32_t>(r.code_point), static_cast<uint32_t>(c.code_point));
    EXPECT_EQ(r.has_error, c.has_error);
    if (c.has_error) {
      EXPECT_EQ(static_cast<int>(r.error), static_cast<int>(c.error));
    }
  }
}

TEST(Utf8, Encode) {
  // Each pair of cases sits where the encoded length changes: 1 to 2 bytes at 0x80, 2 to 3 at
  // 0x800, and 3 to 4 at 0x10000.
  EXPECT_EQ(utf8_of(0x24), "$");
  EXPECT_EQ(utf8_of(0x7F), "\x7F");
  EXPECT_EQ(utf8_of(0x80), "\xC2\x80");
  EXPECT_EQ(utf8_of(0x7FF), "\xDF\xBF");
  EXPECT_EQ(utf8_of(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(utf8_of(0xFFFF), "\xEF\xBF\xBF");
  EXPECT_EQ(utf8_of(0x10000), "\xF0\x90\x80\x80");
  EXPECT_EQ(utf8_of(0x10FFFF), "\xF4\x8F\xBF\xBF");
  // Surrogates and values past 0x10FFFF encode as the three bytes of U+FFFD.
  EXPECT_EQ(utf8_of(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_of(0x110000), "\xEF\xBF\xBD");
}

// The committed table is what the generator writes today.
TEST(NamedCharRefs, GeneratedTableIsUpToDate) {
  if (!python3_available()) GTEST_SKIP() << "python3 not available";
  // SORVANE_SOURCE_DIR is a macro naming the source tree; the generator script and the committed
  // table are both found under it.
  const std::filesystem::path source_dir = SORVANE_SOURCE_DIR;
  const auto out = temp_path("char_refs.gen.cc");
  const std::string cmd =
      "python3 \"" + (source_dir / "tools" / "gen_char_refs.py").string() + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string generated = read_file(out);
  std::filesystem::remove(out);
  const std::string committed = read_file(source_dir / "src" / "dom" / "char_refs" / "char_refs.gen.cc");
  ASSERT_FALSE(committed.empty());
  // The files are compared as whole strings, so any differing byte fails, and the message names
  // the command to rerun.
  EXPECT_TRUE(generated == committed) << "run tools/gen_char_refs.py and commit src/dom/char_refs/char_refs.gen.cc";
}

}  // namespace
}  // namespace sorvane::dom::html
