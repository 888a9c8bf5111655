#include "unicode/utf8_from_code_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "unicode/utf8.h"

namespace sorvane::unicode {
namespace {

// The reference: each code point through encode_utf8, into a separate buffer.
std::string reference_utf8(const std::u32string& code_points) {
  std::string out;
  for (char32_t c : code_points) append_utf8(c, out);
  return out;
}

// Runs the in-place rewrite on a copy of `code_points` with each way of
// stepping over ASCII that this processor runs; all must agree, and their
// answer is returned (nothing on refusal).
std::optional<std::string> rewrite(const std::u32string& code_points) {
  std::optional<std::string> first;
  bool have_first = false;
  for (AsciiSteps steps : {AsciiSteps::kBaseline, AsciiSteps::kAvx2}) {
    if (!processor_runs(steps)) continue;
    std::vector<uint32_t> units(code_points.begin(), code_points.end());
    std::optional<size_t> bytes = utf8_over_code_points(units.data(), units.size(), steps);
    std::optional<std::string> got;
    if (bytes) got = std::string(reinterpret_cast<const char*>(units.data()), *bytes);
    if (have_first) {
      EXPECT_EQ(got, first) << "steps " << static_cast<int>(steps);
    } else {
      first = got;
      have_first = true;
    }
  }
  return first;
}

TEST(Utf8FromCodePoints, WritesEachWidthAndRefusesCodePointsWithoutUtf8Form) {
  struct Case {
    const char* name;
    std::u32string code_points;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"empty", U"", false},
      {"ascii shorter than a block", U"<p>", false},
      {"ascii of two blocks and a tail", U"<div class=\"a b\">text</div>!", false},
      {"two bytes", U"\x80\xE9\x7FF", false},
      {"three bytes", U"\x800\x20AC\xD7FF\xE000\xFFFF", false},
      {"four bytes", U"\x10000\x1F600\x10FFFF", false},
      {"wide letters between ascii blocks", U"<p>caf\xE9 au lait, \x20AC 3, \x1F600 ok</p><p>and more ascii</p>", false},
      {"lone high surrogate", std::u32string(U"ab") + char32_t{0xD800} + U"cd", true},
      {"lone low surrogate at the end", std::u32string(12, U'a') + char32_t{0xDFFF}, true},
      {"above U+10FFFF", std::u32string(U"a") + char32_t{0x110000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> got = rewrite(c.code_points);
    ASSERT_EQ(!got.has_value(), c.refused);
    if (got) {
      EXPECT_EQ(*got, reference_utf8(c.code_points));
    }
  }
}

// The block-at-a-time passes (16 and 32 units) must hand over to the
// one-at-a-time pass wherever a wide code point falls in a block, and back.
TEST(Utf8FromCodePoints, AgreesWithTheReferenceWhereverWideCodePointsFall) {
  const char32_t wide[] = {0xE9, 0x20AC, 0x1F600};
  for (char32_t w : wide) {
    for (size_t length = 1; length <= 80; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::u32string s(length, U'x');
        s[at] = w;
        std::optional<std::string> got = rewrite(s);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(*got, reference_utf8(s)) << "length " << length << ", wide at " << at;
      }
    }
  }
}

TEST(Utf8FromCodePoints, AgreesWithTheReferenceOnMixedText) {
  std::mt19937 rng(7);
  // Mostly ASCII with runs of other scripts, as pages are.
  const char32_t pool[] = {U'a', U'<', U'>', U' ', U'\n', 0x7F, 0x80, 0xFF, 0x3B1, 0x7FF, 0x800, 0x4E2D, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (int round = 0; round < 200; ++round) {
    std::u32string s;
    size_t length = rng() % 300;
    bool ascii_run = true;
    for (size_t i = 0; i < length; ++i) {
      if (rng() % 16 == 0) ascii_run = !ascii_run;
      s += ascii_run ? static_cast<char32_t>(U'a' + rng() % 26) : pool[rng() % std::size(pool)];
    }
    std::optional<std::string> got = rewrite(s);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(*got, reference_utf8(s)) << "round " << round;
  }
}

}  // namespace
}  // namespace sorvane::unicode
