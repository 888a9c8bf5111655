// Data state, tag open and end tag open, markup declaration open, CDATA
// sections and character references.
#include "dom/char_refs/char_refs.h"
#include "dom/tokenizer/numeric_char_ref.h"
#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"
#include "unicode/utf8.h"

namespace sorvane::dom::html {

// Runs of ordinary bytes are appended as views of the input. p_ is only updated when the state is
// left, while p tracks the scan inside the loop.
State Tokenizer::data_state() {
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'<', '&', '\0'>(p, end_);
    text_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      return State::kEnd;
    }
    switch (*q) {
      case '<':  // U+003C LESS-THAN SIGN
        p_ = q + 1;
        // The tag open state is called directly instead of being returned, which saves one round
        // through the state dispatch.
        return tag_open_state();
      case '&':  // U+0026 AMPERSAND
        // The return value is the byte after the reference, whether it was replaced or kept as
        // written, and scanning resumes there.
        p = character_reference(q, false, text_);
        break;
      default:  // U+0000 NULL: kept in data, the tree builder decides
        error(ParseError::kUnexpectedNullCharacter);
        text_.append_input(q, q + 1);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::tag_open_state() {
  if (p_ == end_) {
    error(ParseError::kEofBeforeTagName);
    // A '<' at the end of input is emitted as text.
    append_before(text_, 1, 1);
    return State::kEnd;
  }
  const char c = *p_;
  if (is_ascii_alpha(c)) {
    // p_ stays on the first letter so the tag name state reads the name from there.
    begin_tag(false);
    return tag_name_state();
  }
  switch (c) {
    case '!':  // U+0021 EXCLAMATION MARK
      ++p_;
      return State::kMarkupDeclarationOpen;
    case '/':  // U+002F SOLIDUS
      ++p_;
      return State::kEndTagOpen;
    case '?':  // U+003F QUESTION MARK
      error(ParseError::kUnexpectedQuestionMarkInsteadOfTagName);
      // The '?' is not consumed, so it becomes the first byte of the bogus comment.
      comment_.clear();
      return State::kBogusComment;
    default:
      error(ParseError::kInvalidFirstCharacterOfTagName);
      // The '<' becomes text, and the current byte is read again by the data state.
      append_before(text_, 1, 1);
      return State::kData;
  }
}

State Tokenizer::end_tag_open_state() {
  if (p_ == end_) {
    error(ParseError::kEofBeforeTagName);
    // "</" at the end of input becomes text.
    append_before(text_, 2, 2);
    return State::kEnd;
  }
  const char c = *p_;
  if (is_ascii_alpha(c)) {
    begin_tag(true);
    return tag_name_state();
  }
  if (c == '>') {  // "</>" is dropped whole
    error(ParseError::kMissingEndTagName);
    ++p_;
    return State::kData;
  }
  error(ParseError::kInvalidFirstCharacterOfTagName);
  // The current byte is not consumed and starts the bogus comment.
  comment_.clear();
  return State::kBogusComment;
}

State Tokenizer::markup_declaration_open_state() {
  const size_t left = static_cast<size_t>(end_ - p_);
  if (left >= 2 && p_[0] == '-' && p_[1] == '-') {
    p_ += 2;
    comment_.clear();
    return State::kCommentStart;
  }
  if (starts_with_keyword(p_, end_, "DOCTYPE")) {
    p_ += 7;
    return State::kDoctype;
  }
  if (left >= 7 && std::memcmp(p_, "[CDATA[", 7) == 0) {
    p_ += 7;
    if (foreign_depth_ > 0) return State::kCdataSection;
    error(ParseError::kCdataInHtmlContent);
    comment_.clear();
    // "[CDATA[" was already consumed and is copied back, so in HTML content "<![CDATA[x]]>"
    // becomes the comment "[CDATA[x]]".
    append_before(comment_, 7, 7);
    return State::kBogusComment;
  }
  error(ParseError::kIncorrectlyOpenedComment);
  comment_.clear();
  return State::kBogusComment;
}

State Tokenizer::cdata_section_state() {
  // Only ']' is searched for; NUL and '&' are ordinary text in a CDATA section.
  const char* q = scan::find<']'>(p_, end_);
  text_.append_input(p_, q);
  if (q == end_) {
    p_ = q;
    error(ParseError::kEofInCdata);
    return State::kEnd;
  }
  p_ = q + 1;
  return State::kCdataSectionBracket;
}

State Tokenizer::cdata_section_bracket_state() {
  if (p_ != end_ && *p_ == ']') {
    ++p_;
    return State::kCdataSectionEnd;
  }
  append_before(text_, 1, 1);
  return State::kCdataSection;
}

State Tokenizer::cdata_section_end_state() {
  if (p_ != end_) {
    if (*p_ == ']') {
      // For "]]]", the first bracket of the pending pair becomes text and the state stays in
      // place.
      append_before(text_, 2, 1);
      ++p_;
      return State::kCdataSectionEnd;
    }
    if (*p_ == '>') {
      ++p_;
      return State::kData;
    }
  }
  // For "]]x", both brackets become text and "x" is read again in the section.
  append_before(text_, 2, 2);
  return State::kCdataSection;
}

const char* Tokenizer::character_reference(const char* amp, bool in_attribute, PieceBuilder& out) {
  const char* p = amp + 1;
  // A '&' followed by the end of input or by a byte that is neither alphanumeric nor '#' is plain
  // text.
  if (p == end_ || !(is_ascii_alnum(*p) || *p == '#')) {
    out.append_input(amp, p);  // a lone '&'
    return p;
  }

  if (*p != '#') {
    // Named character reference state.
    const NamedCharRef ref = match_named_char_ref(std::string_view(p, static_cast<size_t>(end_ - p)));
    if (!ref.matched()) {
      // Ambiguous ampersand state: the letters and digits stay as written.
      const char* q = p;
      while (q != end_ && is_ascii_alnum(*q)) ++q;
      // An unknown name is an error only when ';' follows its letters and digits; the run is kept
      // as written either way.
      if (q != end_ && *q == ';') error(ParseError::kUnknownNamedCharacterReference);
      out.append_input(amp, q);
      return q;
    }
    const char* after = p + ref.length;
    // The matched name includes ';' when it has one, so its last byte tells the two cases apart.
    const bool has_semicolon = after[-1] == ';';
    if (!has_semicolon && in_attribute && after != end_ && (*after == '=' || is_ascii_alnum(*after))) {
      // Kept as written for the sake of legacy URLs such as "?a=1&copy=2".
      out.append_input(amp, after);
      return after;
    }
    if (!has_semicolon) error(ParseError::kMissingSemicolonAfterCharacterReference);
    out.append(ref.utf8_view());
    return after;
  }

  // Numeric character reference state.
  ++p;
  const bool hex = p != end_ && (*p == 'x' || *p == 'X');
  if (hex) ++p;
  const char* digits = p;
  uint32_t value = 0;
  // Once the value reaches 0x110000, every further digit keeps it there, so the arithmetic never
  // overflows uint32_t. For example, "&#x1100000;" saturates and resolves to U+FFFD.
  constexpr uint32_t kSaturated = 0x110000;  // any value past the last code point
  if (hex) {
    for (; p != end_ && is_ascii_hex_digit(*p); ++p) {
      const char c = *p;
      const uint32_t d = is_ascii_digit(c) ? c - '0' : (to_ascii_lower(c) - 'a' + 10);
      value = value >= kSaturated ? kSaturated : value * 16 + d;
    }
  } else {
    for (; p != end_ && is_ascii_digit(*p); ++p) {
      value = value >= kSaturated ? kSaturated : value * 10 + static_cast<uint32_t>(*p - '0');
    }
  }
  // "&#;" or "&#x;" is kept as written, the '#' and 'x' included.
  if (p == digits) {
    error(ParseError::kAbsenceOfDigitsInNumericCharacterReference);
    out.append_input(amp, p);
    return p;
  }
  // Numeric character reference end state.
  if (p != end_ && *p == ';') {
    ++p;
  } else {
    error(ParseError::kMissingSemicolonAfterCharacterReference);
  }
  const NumericCharRef ref = resolve_numeric_char_ref(value);
  if (ref.has_error) error(ref.error);
  // After resolving, the code point is at most 0x10FFFF, so four bytes are enough.
  char utf8[4];
  out.append(std::string_view(utf8, unicode::encode_utf8(ref.code_point, utf8)));
  return p;
}

}  // namespace sorvane::dom::html
