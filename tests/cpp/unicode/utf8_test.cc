/*
 * Tests the UTF-8 helpers in three directions: decoding byte strings to code points, checking
 * whether a byte string is valid, and encoding code points back to bytes. The decode test drives
 * decode_utf8 through decode_all, which calls it repeatedly on a shared pointer. The encode tests
 * feed each result straight back into decode_utf8, so one table of expectations covers both
 * directions.
 */
#include "unicode/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::unicode {
namespace {

// The loop ends only because decode_utf8 advances p past the bytes it consumed; a call that left p
// unmoved would loop forever.
std::u32string decode_all(std::string_view s) {
  std::u32string out;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) out += decode_utf8(p, end);
  return out;
}

TEST(Utf8, DecodesWellFormedAndReplacesEachInvalidByte) {
  constexpr char32_t R = kReplacementCharacter;
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string want;
    bool valid;
  };
  // An invalid sequence gives one replacement per byte, with decoding resuming at the next byte.
  // For example, E2 28 A1 gives R, '(', R: E2 is replaced alone because 28 is not a continuation
  // byte, then 28 decodes as ASCII.
  const std::vector<Case> cases = {
      {"empty", "", U"", true},
      {"ascii", "a\x7F", U"a\x7F", true},
      {"two bytes", "\xC2\x80\xDF\xBF", U"\x80\x7FF", true},
      {"three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", U"\x800\xFFFF", true},
      {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\x10000\x10FFFF", true},
      {"U+FFFD itself", "\xEF\xBF\xBD", {R}, true},
      {"stray continuation", "\x80", {R}, false},
      {"overlong two bytes", "\xC0\xAF", {R, R}, false},
      {"overlong C1", "\xC1\xBF", {R, R}, false},
      {"overlong three bytes", "\xE0\x9F\xBF", {R, R, R}, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}, false},
      {"surrogate", "\xED\xA0\x80", {R, R, R}, false},
      {"last before surrogates", "\xED\x9F\xBF", U"\xD7FF", true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
      {"F5 lead", "\xF5\x80\x80\x80", {R, R, R, R}, false},
      {"FF", "\xFF", {R}, false},
      {"cut short two", "\xC3", {R}, false},
      {"cut short three", "\xE2\x82", {R, R}, false},
      {"cut short four", "\xF0\x9F\x98", {R, R, R}, false},
      {"bad continuation then ascii", "\xE2\x28\xA1", {R, U'(', R}, false},
      {"valid after invalid", "\xFF\xC3\xA9", {R, U'\xE9'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_all(c.bytes), c.want);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

// The check passes ASCII a word at a time: a bad byte or a multi-byte
// character must be seen wherever it falls against those words.
TEST(Utf8, ValidityAtEveryPositionInAsciiRuns) {
  for (size_t length = 1; length <= 24; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string s(length, 'a');
      s[at] = '\xFF';
      EXPECT_FALSE(is_valid_utf8(s)) << length << " " << at;
      // Swapping the FF for the two-byte é makes the string one byte longer than length.
      s.replace(at, 1, "\xC3\xA9");
      EXPECT_TRUE(is_valid_utf8(s)) << length << " " << at;
      // Drops the last byte. When é was placed last, this leaves a lone C3, which must fail;
      // otherwise only a trailing 'a' goes.
      s.pop_back();
      if (at + 1 == length) EXPECT_FALSE(is_valid_utf8(s)) << "cut " << length;
    }
  }
}

TEST(Utf8, EncodeRoundTripsEveryScalarValue) {
  for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
    // Surrogates have no UTF-8 form, so they are left to the replacement test below.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char buf[4];
    const size_t n = encode_utf8(c, buf);
    // The expected byte count steps at 0x80, 0x800 and 0x10000. For example, 0x7FF needs 2 bytes
    // and 0x800 needs 3.
    ASSERT_EQ(n, c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u) << static_cast<uint32_t>(c);
    const char* p = buf;
    ASSERT_EQ(static_cast<uint32_t>(decode_utf8(p, buf + n)), static_cast<uint32_t>(c));
    // Decoding must consume exactly the n bytes that were written.
    ASSERT_EQ(p, buf + n) << static_cast<uint32_t>(c);
  }
}

TEST(Utf8, EncodesValuesWithoutUtf8FormAsReplacement) {
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<unsigned long>(c));
    std::string out;
    append_utf8(c, out);
    // These bytes are the encoding of U+FFFD, matching the "U+FFFD itself" case above.
    EXPECT_EQ(out, "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace sorvane::unicode
