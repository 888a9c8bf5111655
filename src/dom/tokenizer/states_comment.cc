// Bogus comment and comment states. The comment text stays a view of the
// input unless a NUL is replaced.
#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

// Whatever comment text was gathered is still emitted before tokenizing ends.
State Tokenizer::eof_in_comment() {
  error(ParseError::kEofInComment);
  emit_comment();
  return State::kEnd;
}

State Tokenizer::bogus_comment_state() {
  const char* p = p_;
  for (;;) {
    // Only '>' and NUL stop the scan, and the run before them is appended as a view of the input.
    // At the end of input the comment is emitted with no error.
    const char* q = scan::find<'>', '\0'>(p, end_);
    comment_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      emit_comment();
      return State::kEnd;
    }
    if (*q == '>') {
      p_ = q + 1;
      return emit_comment();
    }
    error(ParseError::kUnexpectedNullCharacter);
    comment_.append(kReplacementCharacter);
    p = q + 1;
  }
}

// No character is consumed here except '-' or '>', so "<!-->" yields an empty comment with the
// abrupt-closing error.
State Tokenizer::comment_start_state() {
  if (p_ != end_) {
    if (*p_ == '-') {
      ++p_;
      return State::kCommentStartDash;
    }
    if (*p_ == '>') {
      error(ParseError::kAbruptClosingOfEmptyComment);
      ++p_;
      return emit_comment();
    }
  }
  return State::kComment;
}

State Tokenizer::comment_start_dash_state() {
  if (p_ == end_) return eof_in_comment();
  if (*p_ == '-') {
    ++p_;
    return State::kCommentEnd;
  }
  if (*p_ == '>') {
    error(ParseError::kAbruptClosingOfEmptyComment);
    ++p_;
    return emit_comment();
  }
  // The '-' was consumed one byte back, so append_before copies it from the input into the
  // comment.
  append_before(comment_, 1, 1);  // the '-'
  return State::kComment;
}

State Tokenizer::comment_state() {
  const char* p = p_;
  for (;;) {
    // A '<' is kept in the comment; the less-than-sign states that follow only watch for a nested
    // "<!--".
    const char* q = scan::find<'<', '-', '\0'>(p, end_);
    comment_.append_input(p, q);
    if (q == end_) {
      p_ = q;
      return eof_in_comment();
    }
    switch (*q) {
      case '<':
        comment_.append_input(q, q + 1);
        p_ = q + 1;
        return State::kCommentLessThanSign;
      case '-':
        p_ = q + 1;
        return State::kCommentEndDash;
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        comment_.append(kReplacementCharacter);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::comment_less_than_sign_state() {
  for (;;) {
    // Each extra '<', as in "<<!", stays in the comment and the loop looks at the next byte.
    if (p_ == end_) return State::kComment;
    if (*p_ == '!') {
      comment_.append_input(p_, p_ + 1);
      ++p_;
      return State::kCommentLessThanSignBang;
    }
    if (*p_ != '<') return State::kComment;
    comment_.append_input(p_, p_ + 1);
    ++p_;
  }
}

State Tokenizer::comment_less_than_sign_bang_state() {
  if (p_ != end_ && *p_ == '-') {
    ++p_;
    return State::kCommentLessThanSignBangDash;
  }
  return State::kComment;
}

State Tokenizer::comment_less_than_sign_bang_dash_state() {
  if (p_ != end_ && *p_ == '-') {
    ++p_;
    return State::kCommentLessThanSignBangDashDash;
  }
  // For "<!-x", the "x" is left unconsumed and the end dash state sees it, so the '-' is still
  // appended.
  return State::kCommentEndDash;
}

State Tokenizer::comment_less_than_sign_bang_dash_dash_state() {
  // "<!--" inside a comment is an error unless '>' or the end follows. Nothing is consumed, so the
  // end state can close on that '>'.
  if (p_ != end_ && *p_ != '>') error(ParseError::kNestedComment);
  return State::kCommentEnd;
}

State Tokenizer::comment_end_dash_state() {
  if (p_ == end_) return eof_in_comment();
  if (*p_ == '-') {
    ++p_;
    return State::kCommentEnd;
  }
  append_before(comment_, 1, 1);  // the '-'
  return State::kComment;
}

// Entered with the two dashes just consumed, so p_[-2..-1] is "--".
State Tokenizer::comment_end_state() {
  for (;;) {
    if (p_ == end_) return eof_in_comment();
    switch (*p_) {
      case '>':
        ++p_;
        return emit_comment();
      case '!':
        ++p_;
        return State::kCommentEndBang;
      case '-':
        // For "--->", the extra dash is appended from p_[-2] and the loop stays in the end state
        // with the last two dashes pending.
        append_before(comment_, 2, 1);  // the first of the three dashes
        ++p_;
        break;
      default:
        // Both pending dashes become comment text, and the current byte is read again by the
        // comment state.
        append_before(comment_, 2, 2);
        return State::kComment;
    }
  }
}

// Entered with "--!" just consumed.
State Tokenizer::comment_end_bang_state() {
  if (p_ == end_) return eof_in_comment();
  switch (*p_) {
    case '-':
      // "--!" becomes comment text, and the new '-' may start another "--".
      append_before(comment_, 3, 3);
      ++p_;
      return State::kCommentEndDash;
    case '>':
      // "--!>" closes the comment with an error.
      error(ParseError::kIncorrectlyClosedComment);
      ++p_;
      return emit_comment();
    default:
      append_before(comment_, 3, 3);
      return State::kComment;
  }
}

}  // namespace sorvane::dom::html
