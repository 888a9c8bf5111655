// Tag name, attribute and self-closing start tag states. The tag is built in
// tag_name_/attrs_ and reported only at its closing '>'.
#include <array>

#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

namespace {

// Bytes that end a run of name characters (everything else, upper case
// included, is appended lower-cased).
constexpr std::array<bool, 256> make_stop_table(std::string_view stops) {
  std::array<bool, 256> table{};
  for (char c : stops) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr auto kTagNameStop = make_stop_table(std::string_view("\t\n\f />\0", 7));
constexpr auto kAttributeNameStop = make_stop_table(std::string_view("\t\n\f />=\0\"'<", 11));

const char* skip_names(const char* p, const char* end, const std::array<bool, 256>& stop) {
  while (p != end && !stop[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

State Tokenizer::tag_name_state() {
  for (;;) {
    const char* q = skip_names(p_, end_, kTagNameStop);
    append_lowercased(tag_name_, p_, q);
    p_ = q;
    if (q == end_) {
      error(ParseError::kEofInTag);
      return State::kEnd;
    }
    ++p_;
    switch (*q) {
      case '\t':
      case '\n':
      case '\f':
      case ' ':
        return State::kBeforeAttributeName;
      case '/':
        return State::kSelfClosingStartTag;
      case '>':
        return emit_tag();
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        tag_name_.append(kReplacementCharacter);
        break;
    }
  }
}

State Tokenizer::before_attribute_name_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ == end_ || *p_ == '/' || *p_ == '>') return State::kAfterAttributeName;
  begin_attribute();
  if (*p_ == '=') {
    error(ParseError::kUnexpectedEqualsSignBeforeAttributeName);
    current_attribute().name.push_back('=');
    ++p_;
  }
  return State::kAttributeName;
}

State Tokenizer::attribute_name_state() {
  std::string& name = current_attribute().name;
  for (;;) {
    const char* q = skip_names(p_, end_, kAttributeNameStop);
    append_lowercased(name, p_, q);
    p_ = q;
    if (q == end_) return State::kAfterAttributeName;
    switch (*q) {
      case '\t':
      case '\n':
      case '\f':
      case ' ':
      case '/':
      case '>':
        return State::kAfterAttributeName;
      case '=':
        ++p_;
        return State::kBeforeAttributeValue;
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        name.append(kReplacementCharacter);
        ++p_;
        break;
      default:  // '"', '\'' and '<' are kept, with an error
        error(ParseError::kUnexpectedCharacterInAttributeName);
        name.push_back(*q);
        ++p_;
        break;
    }
  }
}

State Tokenizer::after_attribute_name_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ == end_) {
    error(ParseError::kEofInTag);
    return State::kEnd;
  }
  switch (*p_) {
    case '/':
      ++p_;
      return State::kSelfClosingStartTag;
    case '=':
      ++p_;
      return State::kBeforeAttributeValue;
    case '>':
      ++p_;
      return emit_tag();
    default:
      begin_attribute();
      return State::kAttributeName;
  }
}

State Tokenizer::before_attribute_value_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  if (p_ != end_) {
    switch (*p_) {
      case '"':
        ++p_;
        return State::kAttributeValueDoubleQuoted;
      case '\'':
        ++p_;
        return State::kAttributeValueSingleQuoted;
      case '>':
        error(ParseError::kMissingAttributeValue);
        ++p_;
        return emit_tag();
      default:
        break;
    }
  }
  return State::kAttributeValueUnquoted;
}

State Tokenizer::attribute_value_quoted_state(bool double_quoted) {
  PieceBuilder& value = current_attribute().value;
  const char* p = p_;
  for (;;) {
    const char* q = double_quoted ? scan::find<'"', '&', '\0'>(p, end_) : scan::find<'\'', '&', '\0'>(p, end_);
    value.append_input(p, q);
    if (q == end_) {
      p_ = q;
      error(ParseError::kEofInTag);
      return State::kEnd;
    }
    switch (*q) {
      case '&':
        p = character_reference(q, true, value);
        break;
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        value.append(kReplacementCharacter);
        p = q + 1;
        break;
      default:  // the closing quote
        p_ = q + 1;
        return State::kAfterAttributeValueQuoted;
    }
  }
}

State Tokenizer::attribute_value_unquoted_state() {
  PieceBuilder& value = current_attribute().value;
  const char* p = p_;
  for (;;) {
    const char* q = scan::find<'\t', '\n', '\f', ' ', '&', '>', '\0', '"', '\'', '<', '=', '`'>(p, end_);
    value.append_input(p, q);
    if (q == end_) {
      p_ = q;
      error(ParseError::kEofInTag);
      return State::kEnd;
    }
    switch (*q) {
      case '\t':
      case '\n':
      case '\f':
      case ' ':
        p_ = q + 1;
        return State::kBeforeAttributeName;
      case '&':
        p = character_reference(q, true, value);
        break;
      case '>':
        p_ = q + 1;
        return emit_tag();
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        value.append(kReplacementCharacter);
        p = q + 1;
        break;
      default:  // '"', '\'', '<', '=', '`' are kept, with an error
        error(ParseError::kUnexpectedCharacterInUnquotedAttributeValue);
        value.append_input(q, q + 1);
        p = q + 1;
        break;
    }
  }
}

State Tokenizer::after_attribute_value_quoted_state() {
  if (p_ == end_) {
    error(ParseError::kEofInTag);
    return State::kEnd;
  }
  switch (*p_) {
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
      error(ParseError::kMissingWhitespaceBetweenAttributes);
      return State::kBeforeAttributeName;
  }
}

State Tokenizer::self_closing_start_tag_state() {
  if (p_ == end_) {
    error(ParseError::kEofInTag);
    return State::kEnd;
  }
  if (*p_ == '>') {
    ++p_;
    self_closing_ = true;
    return emit_tag();
  }
  error(ParseError::kUnexpectedSolidusInTag);
  return State::kBeforeAttributeName;
}

}  // namespace sorvane::dom::html
