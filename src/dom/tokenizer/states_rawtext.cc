// RCDATA and RAWTEXT states, and the end tag open/name states shared with
// script data: text up to the end tag that matches the last start tag.
#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

State Tokenizer::rcdata_state() {
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'<', '&', '\0'>(p, end_);
    text_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      return State::kEnd;
    }
    switch (*q) {
      case '<':
        p_ = q + 1;
        return State::kRcdataLessThanSign;
      case '&':
        p = character_reference(q, false, text_);
        break;
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::rawtext_state() { return text_up_to_less_than_sign(State::kRawtextLessThanSign); }

State Tokenizer::text_up_to_less_than_sign(State less_than_sign) {
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'<', '\0'>(p, end_);
    text_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      return State::kEnd;
    }
    if (*q == '<') {
      p_ = q + 1;
      return less_than_sign;
    }
    error(ParseError::kUnexpectedNullCharacter);
    text_.append(kReplacementCharacter);
    p = q + 1;
  }
}

State Tokenizer::rcdata_less_than_sign_state() {
  return text_less_than_sign(State::kRcdataEndTagOpen, State::kRcdata);
}

State Tokenizer::rawtext_less_than_sign_state() {
  return text_less_than_sign(State::kRawtextEndTagOpen, State::kRawtext);
}

State Tokenizer::text_less_than_sign(State end_tag_open, State text) {
  if (p_ != end_ && *p_ == '/') {
    ++p_;
    return end_tag_open;
  }
  append_before(text_, 1, 1);  // the '<'
  return text;
}

// RCDATA, RAWTEXT, script data and script data escaped end tag open states.
State Tokenizer::text_end_tag_open_state(State name_state, State fallback) {
  if (p_ != end_ && is_ascii_alpha(*p_)) {
    begin_tag(true);
    return name_state;
  }
  append_before(text_, 2, 2);  // "</"
  return fallback;
}

// Entered at the first letter after "</". The temporary buffer of the
// standard is the input itself: "</" and the letters are p_[-2 - n .. 0).
State Tokenizer::text_end_tag_name_state(State fallback) {
  const char* const less_than = p_ - 2;
  const char* p = p_;
  bool has_upper = false;
  while (p != end_ && is_ascii_alpha(*p)) {
    has_upper |= is_ascii_upper(*p);
    ++p;
  }
  tag_name_.append_input_lowercased(p_, p, has_upper);
  p_ = p;
  if (p != end_ && is_appropriate_end_tag()) {
    switch (*p) {
      case '\t':
      case '\n':
      case '\f':
      case ' ':
        ++p_;
        return State::kBeforeAttributeName;
      case '/':
        ++p_;
        return State::kSelfClosingStartTag;
      case '>':
        ++p_;
        return emit_tag();
      default:
        break;
    }
  }
  // Not the end tag: "</" and the name are text, and the fallback state
  // goes on from the character after the name.
  text_.append_input(less_than, p);
  return fallback;
}

}  // namespace sorvane::dom::html
