/*
 * Reads a quoted attribute value up to the next matching quote, with no escapes, and decodes HTML
 * character references in it. Numeric references need digits and a ";" and must name an allowed
 * code point. Named references count only when the matched text ends in ";". Anything else keeps
 * its "&" literally. With nothing decoded, the result is a view into the source. Otherwise the
 * decoded string is stored in the parse's SelectorText, and the view points there.
 */
#include "common/ascii.h"
#include "common/log.h"
#include "css/patterns.h"
#include "dom/char_refs/char_refs.h"

namespace sorvane::css {
namespace {

int digit_value(char c, bool hex) {
  if (is_ascii_digit(c)) return c - '0';
  if (hex && is_ascii_hex_digit(c)) return to_ascii_lower(c) - 'a' + 10;
  return -1;
}

bool allowed_code_point(uint32_t v) {
  // Accepts Unicode scalar values, except C0 controls other than tab, LF, FF and CR.
  bool scalar = v <= unicode::kMaxCodePoint && (v < 0xD800 || v > 0xDFFF);
  return scalar && (v >= 32 || v == 9 || v == 10 || v == 12 || v == 13);
}

// A numeric reference after "&#": its length and character, or 0.
size_t numeric_ref(std::string_view rest, char32_t* c) {
  size_t i = 1;
  bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
  if (hex) ++i;
  size_t digits_start = i;
  uint32_t value = 0;
  for (; i < rest.size(); ++i) {
    int d = digit_value(rest[i], hex);
    if (d < 0) break;
    // Once the value passes the maximum code point it stops growing. Long digit runs therefore
    // cannot wrap, and allowed_code_point rejects them.
    value = value > unicode::kMaxCodePoint ? value : value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  // For "&#x41;", rest is "#x41;" and i stops at 4, so 5 is returned and the caller skips 6
  // characters. "&#65" without ";" gives 0.
  if (i == digits_start || i >= rest.size() || rest[i] != ';' || !allowed_code_point(value)) return 0;
  *c = value;
  return i + 1;
}

// The value with its character references decoded into `out`; false when it
// holds none, and `out` is then untouched.
bool decode_char_refs(std::string_view raw, std::string& out) {
  size_t amp = raw.find('&');
  if (amp == std::string_view::npos) return false;
  std::string decoded(raw.substr(0, amp));
  bool changed = false;
  for (size_t i = amp; i < raw.size();) {
    if (raw[i] != '&') {
      decoded += raw[i++];
      continue;
    }
    std::string_view rest = raw.substr(i + 1);
    if (!rest.empty() && rest[0] == '#') {
      char32_t c;
      if (size_t len = numeric_ref(rest, &c)) {
        unicode::append_utf8(c, decoded);
        i += 1 + len;
        changed = true;
        continue;
      }
    } else {
      dom::html::NamedCharRef ref = dom::html::match_named_char_ref(rest);
      // Requiring ";" keeps "&amp" literal, while "&amp;" decodes.
      if (ref.matched() && rest[ref.length - 1] == ';') {
        decoded += ref.utf8_view();
        i += 1 + ref.length;
        changed = true;
        continue;
      }
    }
    // An unrecognised "&" is copied as is, and scanning resumes at the next character.
    decoded += '&';
    ++i;
  }
  if (changed) out = std::move(decoded);
  return changed;
}

}  // namespace

Parsed<std::string_view> parse_quoted_string(ParseState& st) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse quoted string at {}", cur.pos());
  if (!cur.is('"') && !cur.is('\'')) return Parsed<std::string_view>::none();
  char32_t quote = cur.ch();
  cur.advance();
  size_t raw_start = cur.offset();
  while (!cur.at_end() && cur.ch() != quote) cur.advance();
  if (cur.at_end()) return parse_error(ErrorCode::kUnterminatedQuote, cur.pos());
  std::string_view raw = cur.text().substr(raw_start, cur.pos() - raw_start);
  cur.advance();
  std::string decoded;
  if (!decode_char_refs(raw, decoded)) return raw;
  return std::string_view(st.text->decoded.emplace_back(std::move(decoded)));
}

}  // namespace sorvane::css
