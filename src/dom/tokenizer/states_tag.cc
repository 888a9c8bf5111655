// Tag name, attribute and self-closing start tag states. The tag is built in
// tag_name_/attrs_ and reported only at its closing '>'.
#include <array>

#include "dom/tokenizer/scan.h"
#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

namespace {

// Name bytes by class: ordinary (appended as is), A-Z (appended
// lower-cased) and the bytes that end a run of name characters.
enum : uint8_t { kNameByte = 0, kUpperByte = 1, kStopByte = 2 };

// Stops are written after A-Z, so a letter listed in `stops` would count as a stop. Every other
// byte, non-ASCII included, stays kNameByte (0).
constexpr std::array<uint8_t, 256> make_name_table(std::string_view stops) {
  std::array<uint8_t, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kUpperByte;
  for (char c : stops) table[static_cast<unsigned char>(c)] = kStopByte;
  return table;
}
// The explicit lengths keep the NUL inside the view; a string_view built from the literal alone
// would end at the NUL.
constexpr auto kTagNameBytes = make_name_table(std::string_view("\t\n\f />\0", 7));
// Compared with tag names, this table also stops at '=', '"', '\'' and '<', so
// attribute_name_state can split on '=' or report the other three.
constexpr auto kAttributeNameBytes = make_name_table(std::string_view("\t\n\f />=\0\"'<", 11));

// Skips name bytes from p; sets *has_upper when A-Z were among them.
const char* skip_names(const char* p, const char* end, const std::array<uint8_t, 256>& table,
                       bool* has_upper) {
  // Because kNameByte is 0 and kUpperByte is 1, ORing the classes leaves seen nonzero exactly when
  // some A-Z byte was passed.
  uint8_t seen = 0;
  for (; p != end; ++p) {
    const uint8_t c = table[static_cast<unsigned char>(*p)];
    if (c == kStopByte) break;
    seen |= c;
  }
  *has_upper = seen != 0;
  return p;
}

}  // namespace

State Tokenizer::tag_name_state() {
  for (;;) {
    bool has_upper;
    const char* q = skip_names(p_, end_, kTagNameBytes, &has_upper);
    // The run is appended as one piece. Without upper case it stays a view of the input; with
    // upper case the name becomes an owned, lower-cased copy.
    tag_name_.append_input_lowercased(p_, q, has_upper);
    p_ = q;
    // A tag cut off by end of input never reaches emit_tag, so the sink gets no event for it.
    if (q == end_) {
      error(ParseError::kEofInTag);
      return State::kEnd;
    }
    // p_ moves past the stop byte before the switch, which reads that byte through q.
    ++p_;
    switch (*q) {
      case '\t':
      case '\n':
      case '\f':
      case ' ':
        return before_attribute_name_state();
      case '/':
        return self_closing_start_tag_state();
      case '>':
        return emit_tag();
      // NUL is replaced by U+FFFD, and the loop scans on inside the name.
      default:  // U+0000 NULL
        error(ParseError::kUnexpectedNullCharacter);
        tag_name_.append(kReplacementCharacter);
        break;
    }
  }
}

State Tokenizer::before_attribute_name_state() {
  while (p_ != end_ && is_tag_whitespace(*p_)) ++p_;
  // End of input, '/' and '>' are reconsumed by the after attribute name state without starting an
  // attribute. That state reports end of input or finishes the tag.
  if (p_ == end_ || *p_ == '/' || *p_ == '>') return State::kAfterAttributeName;
  begin_attribute();
  // A leading '=' becomes the first character of the name: `<a =x>` gives an attribute named "=x",
  // with the error.
  if (*p_ == '=') {
    error(ParseError::kUnexpectedEqualsSignBeforeAttributeName);
    current_attribute().name.append_input(p_, p_ + 1);
    ++p_;
  }
  return attribute_name_state();
}

State Tokenizer::attribute_name_state() {
  PieceBuilder& name = current_attribute().name;
  for (;;) {
    bool has_upper;
    const char* q = skip_names(p_, end_, kAttributeNameBytes, &has_upper);
    name.append_input_lowercased(p_, q, has_upper);
    p_ = q;
    // End of input is left to the after attribute name state, which reports it.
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
        return before_attribute_value_state();
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        // p_ steps past the NUL here because, unlike tag_name_state, this loop advances p_ only
        // per case.
        name.append(kReplacementCharacter);
        ++p_;
        break;
      default:  // '"', '\'' and '<' are kept, with an error
        error(ParseError::kUnexpectedCharacterInAttributeName);
        name.append_input(q, q + 1);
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
    // Any other byte starts a new attribute and is reconsumed as its name. In `<a b c>`, the space
    // after "b" is skipped here and 'c' begins a second attribute with an empty value.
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
        return attribute_value_quoted_state(true);
      case '\'':
        ++p_;
        return attribute_value_quoted_state(false);
      // `<a b=>`: the attribute keeps an empty value, and the tag is still emitted.
      case '>':
        error(ParseError::kMissingAttributeValue);
        ++p_;
        return emit_tag();
      default:
        break;
    }
  }
  // Any other byte, and end of input, are reconsumed as an unquoted value; that state reports the
  // end of input.
  return attribute_value_unquoted_state();
}

State Tokenizer::attribute_value_quoted_state(bool double_quoted) {
  PieceBuilder& value = current_attribute().value;
  const char* p = p_;
  for (;;) {
    // Only the closing quote, '&' and NUL stop the scan. The two scans differ only in which quote
    // they look for.
    const char* q = double_quoted ? scan::find<'"', '&', '\0'>(p, end_) : scan::find<'\'', '&', '\0'>(p, end_);
    value.append_input(p, q);
    if (q == end_) {
      p_ = q;
      error(ParseError::kEofInTag);
      return State::kEnd;
    }
    switch (*q) {
      case '&':
        // Attribute rules for references apply (in_attribute is true). Scanning resumes from the
        // pointer the reference routine returns.
        p = character_reference(q, true, value);
        break;
      case '\0':
        error(ParseError::kUnexpectedNullCharacter);
        value.append(kReplacementCharacter);
        p = q + 1;
        break;
      default:  // the closing quote
        p_ = q + 1;
        return after_attribute_value_quoted_state();
    }
  }
}

State Tokenizer::attribute_value_unquoted_state() {
  PieceBuilder& value = current_attribute().value;
  const char* p = p_;
  for (;;) {
    // The scan stops at every byte that ends an unquoted value or is an error inside one.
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
        // p_ moves past the whitespace, which is not part of the value.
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
      return self_closing_start_tag_state();
    case '>':
      ++p_;
      return emit_tag();
    default:
      // `<a b="x"c>`: 'c' is reconsumed as the start of the next attribute name, after this error.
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
  // The '/' is dropped and the next byte is reconsumed, so `<a / b>` still gets attribute b.
  error(ParseError::kUnexpectedSolidusInTag);
  return State::kBeforeAttributeName;
}

}  // namespace sorvane::dom::html
