/*
 * Checks repair_utf8 against a table of inputs in which each invalid stretch becomes one U+FFFD.
 * It also checks that valid_utf8_prefix reaches the input's end exactly when repair leaves the
 * input unchanged. A second test moves one stray continuation byte across a 40-byte ASCII string
 * and expects it to be found at every offset.
 */
#include "dom/utf8_repair.h"

#include <gtest/gtest.h>

namespace sorvane::dom {
namespace {

// The table shows how bytes are grouped: a truncated sequence gives one replacement, but a lead
// followed by a byte outside its allowed range gives one per byte, so ED A0 80 yields three.
TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xFF", fffd},
      {"a\x80" "b", "a" + fffd + "b"},
      {"\xC3", fffd},                        // truncated at the end
      {"\xE2\x82", fffd},                    // truncated three-byte sequence: one subpart
      {"\xE2\x82x", fffd + "x"},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate: the lead's range excludes A0
      {"\xC0\xAF", fffd + fffd},             // overlong
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\xF0\x9F\x98", fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(repair_utf8(c.in), c.out);
    // A valid prefix covering the whole input must mean repair returns the input unchanged, and
    // any invalid byte must change it.
    EXPECT_EQ(valid_utf8_prefix(c.in) == c.in.size(), c.in == c.out);
  }
}

TEST(Utf8Repair, FindsAnInvalidByteAtEveryOffsetOfTheAsciiFastPath) {
  // The single 0x80 byte is placed at each offset from 0 through 39, covering every position an
  // ASCII fast path could step over; the prefix length must equal that offset.
  for (size_t at = 0; at < 40; ++at) {
    std::string s(40, 'a');
    s[at] = '\x80';
    EXPECT_EQ(valid_utf8_prefix(s), at);
  }
}

}  // namespace
}  // namespace sorvane::dom
