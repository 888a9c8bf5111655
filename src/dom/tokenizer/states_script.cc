// Script data states, with the escaped ("<!--") and double-escaped
// ("<!--<script>") forms that decide where a script element ends.
#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

namespace {

// Pointer past the run of ASCII letters at p, appending them lower-cased to
// `buffer`.
const char* take_letters(const char* p, const char* end, std::string& buffer) {
  // Stops at the first non-letter or at end_. On an empty run nothing is appended and p itself is
  // returned, so the caller then sees the byte at p.
  const char* q = p;
  while (q != end && is_ascii_alpha(*q)) ++q;
  append_lowercased(buffer, p, q);
  return q;
}

// less_than_sign_is_text is false here, because the escaped less-than sign state appends the '<'
// itself once it knows the '<' does not open an end tag.
constexpr ScriptEscapeStates kEscaped = {
    State::kScriptDataEscaped, State::kScriptDataEscapedDash, State::kScriptDataEscapedDashDash,
    State::kScriptDataEscapedLessThanSign, false};
// In double-escaped text a '<' is text, so the shared routines append it at once, and the
// double-escaped less-than sign state only has to look for '/'.
constexpr ScriptEscapeStates kDoubleEscaped = {
    State::kScriptDataDoubleEscaped, State::kScriptDataDoubleEscapedDash,
    State::kScriptDataDoubleEscapedDashDash, State::kScriptDataDoubleEscapedLessThanSign, true};

}  // namespace

// The text before a '<' goes into text_. The '<' itself is left to the less-than sign state, which
// appends it only when it does not begin an end tag.
State Tokenizer::script_data_state() { return text_up_to_less_than_sign(State::kScriptDataLessThanSign); }

State Tokenizer::script_data_less_than_sign_state() {
  if (p_ != end_) {
    // Neither '<' nor '/' is appended here; what becomes of them is up to the end tag open state.
    if (*p_ == '/') {
      ++p_;
      return State::kScriptDataEndTagOpen;
    }
    if (*p_ == '!') {
      ++p_;
      // p_ is now past the '!', so the two bytes behind it are '<' and '!'. Taking them from the
      // input keeps text_ a view while its run stays contiguous.
      append_before(text_, 2, 2);  // "<!"
      return State::kScriptDataEscapeStart;
    }
  }
  // Only the '<' one byte back is appended. The byte at p_, or the end of input, is reconsumed by
  // script data: for "<a", text_ gets "<" and scanning goes on from 'a'.
  append_before(text_, 1, 1);
  return State::kScriptData;
}

State Tokenizer::script_data_escape_start_state() {
  if (p_ != end_ && *p_ == '-') {
    text_.append_input(p_, p_ + 1);
    ++p_;
    return State::kScriptDataEscapeStartDash;
  }
  // Any byte other than '-' is reconsumed in script data, with "<!" already in text_.
  return State::kScriptData;
}

State Tokenizer::script_data_escape_start_dash_state() {
  if (p_ != end_ && *p_ == '-') {
    text_.append_input(p_, p_ + 1);
    ++p_;
    // The second '-' completes "<!--" and goes straight to the escaped dash dash state, so "<!-->"
    // falls back to script data through that state's '>' case.
    return State::kScriptDataEscapedDashDash;
  }
  return State::kScriptData;
}

State Tokenizer::script_data_escaped_state() { return script_escape_text(kEscaped); }

State Tokenizer::script_data_escaped_dash_state() { return script_escape_dash(kEscaped); }

State Tokenizer::script_data_escaped_dash_dash_state() { return script_escape_dash_dash(kEscaped); }

State Tokenizer::script_data_escaped_less_than_sign_state() {
  if (p_ != end_) {
    if (*p_ == '/') {
      ++p_;
      return State::kScriptDataEscapedEndTagOpen;
    }
    // A letter may begin "<script". temp_buffer_ is cleared to collect the name, and the '<' is
    // appended now because on this path it is text.
    if (is_ascii_alpha(*p_)) {
      temp_buffer_.clear();
      append_before(text_, 1, 1);
      return State::kScriptDataDoubleEscapeStart;
    }
  }
  // Any other byte: the '<' one byte back is text, and the byte at p_ is reconsumed by the escaped
  // text state.
  append_before(text_, 1, 1);
  return State::kScriptDataEscaped;
}

State Tokenizer::script_data_double_escape_start_state() {
  // A complete "script" name followed by whitespace, '/' or '>' enters double-escaped text;
  // anything else stays escaped.
  return script_double_escape_boundary(State::kScriptDataDoubleEscaped, State::kScriptDataEscaped);
}

State Tokenizer::script_data_double_escaped_state() { return script_escape_text(kDoubleEscaped); }

State Tokenizer::script_data_double_escaped_dash_state() { return script_escape_dash(kDoubleEscaped); }

State Tokenizer::script_data_double_escaped_dash_dash_state() { return script_escape_dash_dash(kDoubleEscaped); }

State Tokenizer::script_data_double_escaped_less_than_sign_state() {
  // Only "</" can end double escaping. temp_buffer_ collects the name, and the '/' is appended
  // because everything here is text.
  if (p_ != end_ && *p_ == '/') {
    temp_buffer_.clear();
    text_.append_input(p_, p_ + 1);
    ++p_;
    return State::kScriptDataDoubleEscapeEnd;
  }
  // Reconsume. The '<' was already appended by the shared routine, since less_than_sign_is_text is
  // true.
  return State::kScriptDataDoubleEscaped;
}

State Tokenizer::script_data_double_escape_end_state() {
  // The targets are swapped compared with the start state: "</script>" inside "<!--<script>"
  // returns to escaped text, and any other name stays double-escaped.
  return script_double_escape_boundary(State::kScriptDataEscaped, State::kScriptDataDoubleEscaped);
}

// ---- shared by the escaped and double-escaped states ----

State Tokenizer::script_escape_text(const ScriptEscapeStates& s) {
  // Only '-', '<' and NUL need attention, so each run between them is appended as one piece.
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'-', '<', '\0'>(p, end_);
    text_.append_input(p, q);
    // The input ended inside comment-like script text. kEnd is returned with the text so far still
    // in text_, and run() reports it.
    if (q == end_) {
      p_ = q;
      error(ParseError::kEofInScriptHtmlCommentLikeText);
      return State::kEnd;
    }
    switch (*q) {
      case '-':
        text_.append_input(q, q + 1);
        p_ = q + 1;
        return s.dash;
      case '<':
        if (s.less_than_sign_is_text) text_.append_input(q, q + 1);
        p_ = q + 1;
        return s.less_than_sign;
      // NUL becomes U+FFFD, which makes text_ an owned copy. Scanning resumes past the NUL without
      // leaving the state.
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::script_escape_dash(const ScriptEscapeStates& s) {
  // Here and in the dash dash state, end of input reports the same error as the text state.
  if (p_ == end_) {
    error(ParseError::kEofInScriptHtmlCommentLikeText);
    return State::kEnd;
  }
  switch (*p_) {
    case '-':
      text_.append_input(p_, p_ + 1);
      ++p_;
      return s.dash_dash;
    case '<':
      if (s.less_than_sign_is_text) text_.append_input(p_, p_ + 1);
      ++p_;
      return s.less_than_sign;
    case '\0':
      error(ParseError::kUnexpectedNullCharacter);
      text_.append(kReplacementCharacter);
      ++p_;
      return s.text;
    default:
      return s.text;  // the text state appends it
  }
}

State Tokenizer::script_escape_dash_dash(const ScriptEscapeStates& s) {
  for (;;) {
    if (p_ == end_) {
      error(ParseError::kEofInScriptHtmlCommentLikeText);
      return State::kEnd;
    }
    switch (*p_) {
      // Further dashes stay in this state, so "--->" still ends at its '>'.
      case '-':
        text_.append_input(p_, p_ + 1);
        ++p_;
        break;
      case '<':
        if (s.less_than_sign_is_text) text_.append_input(p_, p_ + 1);
        ++p_;
        return s.less_than_sign;
      // '>' after "--" ends the comment-like text and returns to plain script data, from the
      // escaped and double-escaped forms alike.
      case '>':
        text_.append_input(p_, p_ + 1);
        ++p_;
        return State::kScriptData;
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        text_.append(kReplacementCharacter);
        ++p_;
        return s.text;
      default:
        return s.text;
    }
  }
}

State Tokenizer::script_double_escape_boundary(State if_script, State otherwise) {
  // Letters go to temp_buffer_ lower-cased, for the comparison, and to text_ as written, since
  // they are text whatever they spell.
  const char* q = take_letters(p_, end_, temp_buffer_);
  text_.append_input(p_, q);
  p_ = q;
  // Only a terminator decides, and it is appended as text too. At end of input or on any other
  // byte the result is `otherwise`, with that byte reconsumed.
  if (p_ != end_ && (is_tag_whitespace(*p_) || *p_ == '/' || *p_ == '>')) {
    text_.append_input(p_, p_ + 1);
    ++p_;
    // The comparison ignores case because temp_buffer_ holds lower-cased letters: "<SCRIPT "
    // matches. Both callers' preceding states clear temp_buffer_ before entering.
    return temp_buffer_ == "script" ? if_script : otherwise;
  }
  return otherwise;
}

}  // namespace sorvane::dom::html
