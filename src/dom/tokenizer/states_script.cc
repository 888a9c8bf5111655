// Script data states, with the escaped ("<!--") and double-escaped
// ("<!--<script>") forms that decide where a script element ends.
#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

namespace {

// Pointer past the run of ASCII letters at p, appending them lower-cased to
// `buffer`.
const char* take_letters(const char* p, const char* end, std::string& buffer) {
  const char* q = p;
  while (q != end && is_ascii_alpha(*q)) ++q;
  append_lowercased(buffer, p, q);
  return q;
}

}  // namespace

State Tokenizer::script_data_state() {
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
      return State::kScriptDataLessThanSign;
    }
    error(ParseError::kUnexpectedNullCharacter);
    text_.append(kReplacementCharacter);
    p = q + 1;
  }
}

State Tokenizer::script_data_less_than_sign_state() {
  if (p_ != end_) {
    if (*p_ == '/') {
      ++p_;
      return State::kScriptDataEndTagOpen;
    }
    if (*p_ == '!') {
      ++p_;
      append_before(text_, 2, 2);  // "<!"
      return State::kScriptDataEscapeStart;
    }
  }
  append_before(text_, 1, 1);
  return State::kScriptData;
}

State Tokenizer::script_data_escape_start_state() {
  if (p_ != end_ && *p_ == '-') {
    text_.append_input(p_, p_ + 1);
    ++p_;
    return State::kScriptDataEscapeStartDash;
  }
  return State::kScriptData;
}

State Tokenizer::script_data_escape_start_dash_state() {
  if (p_ != end_ && *p_ == '-') {
    text_.append_input(p_, p_ + 1);
    ++p_;
    return State::kScriptDataEscapedDashDash;
  }
  return State::kScriptData;
}

State Tokenizer::script_data_escaped_state() {
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'-', '<', '\0'>(p, end_);
    text_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      error(ParseError::kEofInScriptHtmlCommentLikeText);
      return State::kEnd;
    }
    switch (*q) {
      case '-':
        text_.append_input(q, q + 1);
        p_ = q + 1;
        return State::kScriptDataEscapedDash;
      case '<':
        p_ = q + 1;
        return State::kScriptDataEscapedLessThanSign;
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::script_data_escaped_dash_state() {
  if (p_ == end_) {
    error(ParseError::kEofInScriptHtmlCommentLikeText);
    return State::kEnd;
  }
  switch (*p_) {
    case '-':
      text_.append_input(p_, p_ + 1);
      ++p_;
      return State::kScriptDataEscapedDashDash;
    case '<':
      ++p_;
      return State::kScriptDataEscapedLessThanSign;
    case '\0':
      error(ParseError::kUnexpectedNullCharacter);
      text_.append(kReplacementCharacter);
      ++p_;
      return State::kScriptDataEscaped;
    default:
      return State::kScriptDataEscaped;  // the escaped state appends it
  }
}

State Tokenizer::script_data_escaped_dash_dash_state() {
  for (;;) {
    if (p_ == end_) {
      error(ParseError::kEofInScriptHtmlCommentLikeText);
      return State::kEnd;
    }
    switch (*p_) {
      case '-':
        text_.append_input(p_, p_ + 1);
        ++p_;
        break;
      case '<':
        ++p_;
        return State::kScriptDataEscapedLessThanSign;
      case '>':
        text_.append_input(p_, p_ + 1);
        ++p_;
        return State::kScriptData;
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        ++p_;
        return State::kScriptDataEscaped;
      default:
        return State::kScriptDataEscaped;
    }
  }
}

State Tokenizer::script_data_escaped_less_than_sign_state() {
  if (p_ != end_) {
    if (*p_ == '/') {
      ++p_;
      return State::kScriptDataEscapedEndTagOpen;
    }
    if (is_ascii_alpha(*p_)) {
      temp_buffer_.clear();
      append_before(text_, 1, 1);
      return State::kScriptDataDoubleEscapeStart;
    }
  }
  append_before(text_, 1, 1);
  return State::kScriptDataEscaped;
}

State Tokenizer::script_data_double_escape_start_state() {
  const char* q = take_letters(p_, end_, temp_buffer_);
  text_.append_input(p_, q);
  p_ = q;
  if (p_ != end_ && (is_tag_whitespace(*p_) || *p_ == '/' || *p_ == '>')) {
    text_.append_input(p_, p_ + 1);
    ++p_;
    return temp_buffer_ == "script" ? State::kScriptDataDoubleEscaped : State::kScriptDataEscaped;
  }
  return State::kScriptDataEscaped;
}

State Tokenizer::script_data_double_escaped_state() {
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'-', '<', '\0'>(p, end_);
    text_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      error(ParseError::kEofInScriptHtmlCommentLikeText);
      return State::kEnd;
    }
    switch (*q) {
      case '-':
        text_.append_input(q, q + 1);
        p_ = q + 1;
        return State::kScriptDataDoubleEscapedDash;
      case '<':
        text_.append_input(q, q + 1);
        p_ = q + 1;
        return State::kScriptDataDoubleEscapedLessThanSign;
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::script_data_double_escaped_dash_state() {
  if (p_ == end_) {
    error(ParseError::kEofInScriptHtmlCommentLikeText);
    return State::kEnd;
  }
  switch (*p_) {
    case '-':
      text_.append_input(p_, p_ + 1);
      ++p_;
      return State::kScriptDataDoubleEscapedDashDash;
    case '<':
      text_.append_input(p_, p_ + 1);
      ++p_;
      return State::kScriptDataDoubleEscapedLessThanSign;
    case '\0':
      error(ParseError::kUnexpectedNullCharacter);
      text_.append(kReplacementCharacter);
      ++p_;
      return State::kScriptDataDoubleEscaped;
    default:
      return State::kScriptDataDoubleEscaped;
  }
}

State Tokenizer::script_data_double_escaped_dash_dash_state() {
  for (;;) {
    if (p_ == end_) {
      error(ParseError::kEofInScriptHtmlCommentLikeText);
      return State::kEnd;
    }
    switch (*p_) {
      case '-':
        text_.append_input(p_, p_ + 1);
        ++p_;
        break;
      case '<':
        text_.append_input(p_, p_ + 1);
        ++p_;
        return State::kScriptDataDoubleEscapedLessThanSign;
      case '>':
        text_.append_input(p_, p_ + 1);
        ++p_;
        return State::kScriptData;
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        ++p_;
        return State::kScriptDataDoubleEscaped;
      default:
        return State::kScriptDataDoubleEscaped;
    }
  }
}

State Tokenizer::script_data_double_escaped_less_than_sign_state() {
  if (p_ != end_ && *p_ == '/') {
    temp_buffer_.clear();
    text_.append_input(p_, p_ + 1);
    ++p_;
    return State::kScriptDataDoubleEscapeEnd;
  }
  return State::kScriptDataDoubleEscaped;
}

State Tokenizer::script_data_double_escape_end_state() {
  const char* q = take_letters(p_, end_, temp_buffer_);
  text_.append_input(p_, q);
  p_ = q;
  if (p_ != end_ && (is_tag_whitespace(*p_) || *p_ == '/' || *p_ == '>')) {
    text_.append_input(p_, p_ + 1);
    ++p_;
    return temp_buffer_ == "script" ? State::kScriptDataEscaped : State::kScriptDataDoubleEscaped;
  }
  return State::kScriptDataDoubleEscaped;
}

}  // namespace sorvane::dom::html
