// DOCTYPE states. The doctype event carries nothing, so the name and
// identifiers are not kept: these states only find where the doctype ends
// and which parse errors it has.
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

// The doctype is still emitted before tokenizing ends.
State Tokenizer::eof_in_doctype() {
  error(ParseError::kEofInDoctype);
  emit_doctype();
  return State::kEnd;
}

State Tokenizer::doctype_state() {
  if (p_ == end_) return eof_in_doctype();
  // A '>' is not consumed and raises no error here; the before-name state reports the missing
  // name.
  if (is_tag_whitespace(*p_)) {
    ++p_;
  } else if (*p_ != '>') {
    error(ParseError::kMissingWhitespaceBeforeDoctypeName);
  }
  return State::kBeforeDoctypeName;
}

State Tokenizer::before_doctype_name_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ == end_) return eof_in_doctype();
  if (*p_ == '>') {
    error(ParseError::kMissingDoctypeName);
    ++p_;
    return emit_doctype();
  }
  // The first name byte is consumed without being stored, because names are not kept; a NUL only
  // adds an error.
  if (*p_ == '\0') error(ParseError::kUnexpectedNullCharacter);
  ++p_;
  return State::kDoctypeName;
}

State Tokenizer::doctype_name_state() {
  // Each name byte is skipped, and whitespace or '>' ends the name.
  for (; p_ != end_; ++p_) {
    const char c = *p_;
    if (is_tag_whitespace(c)) {
      ++p_;
      return State::kAfterDoctypeName;
    }
    if (c == '>') {
      ++p_;
      return emit_doctype();
    }
    if (c == '\0') error(ParseError::kUnexpectedNullCharacter);
  }
  return eof_in_doctype();
}

State Tokenizer::after_doctype_name_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ == end_) return eof_in_doctype();
  if (*p_ == '>') {
    ++p_;
    return emit_doctype();
  }
  // After the keyword test passes, the cursor moves over the six letters of PUBLIC or SYSTEM.
  if (starts_with_keyword(p_, end_, "PUBLIC")) {
    p_ += 6;
    return State::kAfterDoctypePublicKeyword;
  }
  if (starts_with_keyword(p_, end_, "SYSTEM")) {
    p_ += 6;
    return State::kAfterDoctypeSystemKeyword;
  }
  // The current byte is not consumed and is scanned again by the bogus doctype state.
  error(ParseError::kInvalidCharacterSequenceAfterDoctypeName);
  return State::kBogusDoctype;
}

// After DOCTYPE public keyword and after DOCTYPE system keyword states.
State Tokenizer::after_doctype_keyword_state(bool is_public) {
  if (p_ == end_) return eof_in_doctype();
  const char c = *p_;
  if (is_tag_whitespace(c)) {
    ++p_;
    return is_public ? State::kBeforeDoctypePublicIdentifier : State::kBeforeDoctypeSystemIdentifier;
  }
  if (c == '"' || c == '\'') {
    error(is_public ? ParseError::kMissingWhitespaceAfterDoctypePublicKeyword
                    : ParseError::kMissingWhitespaceAfterDoctypeSystemKeyword);
    // The quote is handled at once by the identifier state without being consumed, so only the
    // missing-whitespace error is added.
    return before_doctype_identifier_state(is_public);
  }
  if (c == '>') {
    error(is_public ? ParseError::kMissingDoctypePublicIdentifier : ParseError::kMissingDoctypeSystemIdentifier);
    ++p_;
    return emit_doctype();
  }
  // Any other byte is left for the bogus doctype state.
  error(is_public ? ParseError::kMissingQuoteBeforeDoctypePublicIdentifier
                  : ParseError::kMissingQuoteBeforeDoctypeSystemIdentifier);
  return State::kBogusDoctype;
}

// Before DOCTYPE public identifier and before DOCTYPE system identifier.
State Tokenizer::before_doctype_identifier_state(bool is_public) {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ == end_) return eof_in_doctype();
  switch (*p_) {
    case '"':
      ++p_;
      return is_public ? State::kDoctypePublicIdentifierDoubleQuoted : State::kDoctypeSystemIdentifierDoubleQuoted;
    case '\'':
      ++p_;
      return is_public ? State::kDoctypePublicIdentifierSingleQuoted : State::kDoctypeSystemIdentifierSingleQuoted;
    case '>':
      error(is_public ? ParseError::kMissingDoctypePublicIdentifier : ParseError::kMissingDoctypeSystemIdentifier);
      ++p_;
      return emit_doctype();
    default:
      error(is_public ? ParseError::kMissingQuoteBeforeDoctypePublicIdentifier
                      : ParseError::kMissingQuoteBeforeDoctypeSystemIdentifier);
      return State::kBogusDoctype;
  }
}

// The four DOCTYPE public/system identifier (double/single-quoted) states.
State Tokenizer::doctype_identifier_quoted_state(bool is_public, char quote) {
  // The identifier's bytes are skipped until the closing quote; "abc>" without a closing quote
  // ends the doctype early.
  for (; p_ != end_; ++p_) {
    const char c = *p_;
    if (c == quote) {
      ++p_;
      return is_public ? State::kAfterDoctypePublicIdentifier : State::kAfterDoctypeSystemIdentifier;
    }
    // A '>' inside an identifier emits the doctype with the abrupt identifier error.
    if (c == '>') {
      error(is_public ? ParseError::kAbruptDoctypePublicIdentifier : ParseError::kAbruptDoctypeSystemIdentifier);
      ++p_;
      return emit_doctype();
    }
    if (c == '\0') error(ParseError::kUnexpectedNullCharacter);
  }
  return eof_in_doctype();
}

State Tokenizer::after_doctype_public_identifier_state() {
  if (p_ == end_) return eof_in_doctype();
  switch (*p_) {
    case '\t':
    case '\n':
    case '\f':
    case ' ':
      ++p_;
      return State::kBetweenDoctypePublicAndSystemIdentifiers;
    case '>':
      ++p_;
      return emit_doctype();
    case '"':
    case '\'':
      error(ParseError::kMissingWhitespaceBetweenDoctypePublicAndSystemIdentifiers);
      // A quote directly after the public identifier starts the system identifier, with a
      // missing-whitespace error.
      return before_doctype_identifier_state(false);
    default:
      error(ParseError::kMissingQuoteBeforeDoctypeSystemIdentifier);
      return State::kBogusDoctype;
  }
}

State Tokenizer::between_doctype_public_and_system_identifiers_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  // A '>' here ends the doctype without the missing system identifier error that
  // before_doctype_identifier_state would report.
  if (p_ != end_ && *p_ == '>') {
    ++p_;
    return emit_doctype();
  }
  // The rest (quotes, EOF, anything else) is what the before DOCTYPE system
  // identifier state does, minus its '>' error, handled above.
  return before_doctype_identifier_state(false);
}

State Tokenizer::after_doctype_system_identifier_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ == end_) return eof_in_doctype();
  if (*p_ == '>') {
    ++p_;
    return emit_doctype();
  }
  // Anything after the system identifier other than whitespace or '>' turns the rest into a bogus
  // doctype.
  error(ParseError::kUnexpectedCharacterAfterDoctypeSystemIdentifier);
  return State::kBogusDoctype;
}

// Bytes up to '>' are skipped, with an error for each NUL.
State Tokenizer::bogus_doctype_state() {
  for (; p_ != end_; ++p_) {
    if (*p_ == '>') {
      ++p_;
      return emit_doctype();
    }
    if (*p_ == '\0') error(ParseError::kUnexpectedNullCharacter);
  }
  // At the end of input the doctype is emitted with no added error.
  emit_doctype();
  return State::kEnd;
}

}  // namespace sorvane::dom::html
