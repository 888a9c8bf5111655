// Integers and An+B patterns.
#include "common/ascii.h"
#include "common/log.h"
#include "css/chars.h"
#include "css/patterns.h"

namespace sorvane::css {
namespace {

bool is_digit(const CssCursor& cur) { return !cur.at_end() && code_point_is_ascii_digit(cur.ch()); }

// "even" and "odd" are compared ASCII case-insensitively; any other word errors at the pattern's
// start.
Parsed<OrdinalPattern> even_or_odd(CssCursor& cur, size_t start) {
  auto word = parse_text_pattern(kEvenOddPattern, cur).with_context(ErrorCode::kOrdinalEvenOrOdd, start);
  if (word.failed()) return word.take_error();
  OrdinalPattern p;
  if (word.has_value() && equals_ascii_folded(word.value(), "odd")) {
    p.form = OrdinalForm::kOdd;
  } else if (word.has_value() && equals_ascii_folded(word.value(), "even")) {
    p.form = OrdinalForm::kEven;
  } else {
    return parse_error(ErrorCode::kOrdinalEvenOrOdd, start);
  }
  return p;
}

// After "n": nothing more, or "+" and the offset.
Parsed<OrdinalPattern> after_n(CssCursor& cur, uint64_t step, bool backward) {
  size_t n_pos = cur.pos();
  cur.advance();
  OrdinalPattern p;
  p.step = step;
  if (cur.at_end() || cur.ch() == ')') {
    // A backward pattern needs an offset, so "-n" and "-2n" are rejected.
    if (backward) return parse_error(ErrorCode::kOrdinalInvalid, cur.at_end() ? n_pos : cur.pos());
    p.form = OrdinalForm::kStep;
    return p;
  }
  // Only "+" may follow n, so "2n-1" errors at the "-".
  if (cur.ch() != '+') return parse_error(ErrorCode::kOrdinalMissingPlus, cur.pos());
  size_t plus = cur.pos();
  cur.advance();
  if (cur.at_end()) return parse_error(ErrorCode::kOrdinalMissingOffset, plus);
  size_t after_plus = cur.pos();
  auto offset = parse_integer_pattern(cur).with_context(ErrorCode::kOrdinalInvalidOffset, after_plus);
  if (offset.failed()) return offset.take_error();
  if (offset.is_none()) return parse_error(ErrorCode::kOrdinalMissingOffset, plus);
  p.form = OrdinalForm::kStepOffset;
  p.offset = offset.value();
  p.backward = backward;
  return p;
}

}  // namespace

// Reads decimal digits into a uint64_t. The guard fires when value*10+d would exceed UINT64_MAX.
// Digits are still consumed after that, so the cursor ends past the number and the error points at
// its start.
Parsed<uint64_t> parse_integer_pattern(CssCursor& cur) {
  SV_LOG_DEBUG("Trying to parse integer at {}", cur.pos());
  if (!is_digit(cur)) return Parsed<uint64_t>::none();
  size_t start = cur.pos();
  uint64_t value = 0;
  bool too_large = false;
  for (; is_digit(cur); cur.advance()) {
    uint64_t d = cur.ch() - '0';
    if (value > (UINT64_MAX - d) / 10) too_large = true;
    if (!too_large) value = value * 10 + d;
  }
  if (too_large) return parse_error(ErrorCode::kIntegerTooLarge, start);
  return value;
}

Parsed<OrdinalPattern> parse_ordinal_pattern(CssCursor& cur) {
  SV_LOG_DEBUG("Trying to parse ordinal pattern at {}", cur.pos());
  if (cur.at_end() || cur.ch() == ')') return Parsed<OrdinalPattern>::none();
  size_t start = cur.pos();
  // A letter other than n can only begin even or odd.
  if (code_point_is_ascii_alpha(cur.ch()) && cur.ch() != 'n' && cur.ch() != 'N') return even_or_odd(cur, start);
  bool backward = cur.is('-');
  if (backward) cur.advance();
  auto number = parse_integer_pattern(cur).with_context(ErrorCode::kOrdinalInvalidStep, start);
  if (number.failed()) return number.take_error();
  // A missing number before n means step 1: "n+2" is step 1 with offset 2, and "-n+3" is step 1
  // backward with offset 3.
  if (cur.is('n')) return after_n(cur, number.has_value() ? number.value() : 1, backward);
  if (cur.at_end() || cur.ch() == ')') {
    // A lone "-" is unterminated, and a negative plain offset such as "-3" is invalid.
    if (number.is_none()) return parse_error(ErrorCode::kOrdinalUnterminated, cur.pos());
    if (backward) return parse_error(ErrorCode::kOrdinalInvalid, cur.pos());
    OrdinalPattern p;
    p.form = OrdinalForm::kOffset;
    p.offset = number.value();
    return p;
  }
  return parse_error(ErrorCode::kOrdinalInvalid, cur.pos());
}

}  // namespace sorvane::css
