/*
 * Maps the value of a numeric character reference to the code point it produces and the parse
 * error it raises, if any. The cases are tested in order, so each value gets at most one error.
 */
#include "dom/tokenizer/numeric_char_ref.h"

namespace sorvane::dom::html {

namespace {

// windows-1252 meaning of 0x80-0x9F; 0 where that encoding leaves the byte
// undefined (the reference then keeps its value).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_noncharacter(uint32_t v) {
  return (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE;
}

}  // namespace

NumericCharRef resolve_numeric_char_ref(uint32_t value) {
  NumericCharRef r;
  r.code_point = value;
  auto fail = [&r](ParseError e, char32_t replacement) {
    r.has_error = true;
    r.error = e;
    r.code_point = replacement;
  };
  if (value == 0) {
    fail(ParseError::kNullCharacterReference, 0xFFFD);
  } else if (value > 0x10FFFF) {
    fail(ParseError::kCharacterReferenceOutsideUnicodeRange, 0xFFFD);
  } else if (value >= 0xD800 && value <= 0xDFFF) {
    fail(ParseError::kSurrogateCharacterReference, 0xFFFD);
  } else if (is_noncharacter(value)) {
    fail(ParseError::kNoncharacterCharacterReference, value);
  } else if (value == 0x0D || ((value < 0x20 || (value >= 0x7F && value <= 0x9F)) &&
                               value != 0x09 && value != 0x0A && value != 0x0C)) {
    // 0x81 reads a 0 entry and keeps its value with the control error. 0x7F lies outside the
    // table's range and likewise keeps its value.
    char32_t replacement = value;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) {
      replacement = kWindows1252[value - 0x80];
    }
    fail(ParseError::kControlCharacterReference, replacement);
  }
  // Values that pass every test, including tab, line feed and form feed, come back unchanged with
  // has_error false.
  return r;
}

}  // namespace sorvane::dom::html
