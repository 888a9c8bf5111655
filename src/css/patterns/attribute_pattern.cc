// The inside of an attribute selector: name, operator, quoted value and case flag.
#include "common/log.h"
#include "css/patterns.h"

namespace sorvane::css {

// End of text or "]" means no operator. "=" alone is equality, and the other five need "=" after
// their symbol. For example, "^x" errors at the position just after "^".
Parsed<AttrOperator> parse_attribute_operator(CssCursor& cur) {
  SV_LOG_DEBUG("Trying to parse attribute operator at {}", cur.pos());
  if (cur.at_end() || cur.ch() == ']') return Parsed<AttrOperator>::none();
  size_t start = cur.pos();
  AttrOperator op;
  switch (cur.ch()) {
    case '=':
      cur.advance();
      return AttrOperator::kEquals;
    case '^': op = AttrOperator::kPrefix; break;
    case '*': op = AttrOperator::kSubstring; break;
    case '$': op = AttrOperator::kSuffix; break;
    case '~': op = AttrOperator::kWord; break;
    case '|': op = AttrOperator::kDashMatch; break;
    // Any other character is an invalid operator, reported where it stands.
    default: return parse_error(ErrorCode::kInvalidAttributeOperator, start);
  }
  cur.advance();
  if (!cur.is('=')) return parse_error(ErrorCode::kMissingEqualSign, start + 1);
  cur.advance();
  return op;
}

Parsed<CaseMode> parse_case_indicator(CssCursor& cur) {
  SV_LOG_DEBUG("Trying to parse case indicator at {}", cur.pos());
  // The indicator needs exactly one space before it. " i" gives insensitive and " s" gives
  // sensitive. A space at the end errors at the space, and " x" errors at the x.
  if (!cur.is(' ')) return CaseMode::kDefault;
  size_t start = cur.pos();
  cur.advance();
  if (cur.at_end()) return parse_error(ErrorCode::kMissingCaseIndicator, start);
  if (cur.ch() == 'i' || cur.ch() == 's') {
    CaseMode mode = cur.ch() == 'i' ? CaseMode::kInsensitive : CaseMode::kSensitive;
    cur.advance();
    return mode;
  }
  return parse_error(ErrorCode::kInvalidCaseIndicator, cur.pos());
}

// Gives nothing when no operator follows the name; once an operator is read, a quoted value is
// mandatory. Each error gains a context step at the position where its sub-part began.
Parsed<AttributeValue> parse_attribute_value(ParseState& st) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse attribute value at {}", cur.pos());
  if (cur.at_end()) return Parsed<AttributeValue>::none();
  size_t start = cur.pos();
  auto op = parse_attribute_operator(cur).with_context(ErrorCode::kValueInvalidOperator, start);
  if (op.failed()) return op.take_error();
  if (op.is_none()) return Parsed<AttributeValue>::none();
  size_t quote = cur.pos();
  auto value = parse_quoted_string(st).with_context(ErrorCode::kValueInvalidValue, quote);
  if (value.failed()) return value.take_error();
  if (value.is_none()) return parse_error(ErrorCode::kMissingValue, cur.pos());
  size_t after = cur.pos();
  auto mode = parse_case_indicator(cur).with_context(ErrorCode::kValueInvalidCase, after);
  if (mode.failed()) return mode.take_error();
  // The value is a view either into the selector source or into the decoded strings kept in
  // st.text.
  return AttributeValue{op.value(), value.value(), mode.value()};
}

Parsed<AttributeSelector> parse_attribute_pattern(ParseState& st) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse attribute pattern at {}", cur.pos());
  if (cur.at_end()) return Parsed<AttributeSelector>::none();
  size_t start = cur.pos();
  auto name = parse_text_pattern(kAttributeNamePattern, cur).with_context(ErrorCode::kPatternParseName, start);
  if (name.failed()) return name.take_error();
  if (name.is_none()) return Parsed<AttributeSelector>::none();
  AttributeSelector a;
  a.name = name.value();
  // The name "text" gets its own kind instead of an HTML attribute lookup. Unknown names are kept
  // as written, with kind kOther.
  if (a.name == "text") {
    a.name_kind = NameKind::kText;
  } else {
    a.attr = dom::html_attr_from_name(a.name);
    a.name_kind = a.attr == dom::attr::kUnknown ? NameKind::kOther : NameKind::kKnown;
  }
  // The closing "]" is never consumed here; the caller reads it.
  if (cur.at_end()) return a;
  size_t after_name = cur.pos();
  auto value = parse_attribute_value(st).with_context(ErrorCode::kPatternParseValue, after_name);
  if (value.failed()) return value.take_error();
  if (value.has_value()) {
    a.op = value.value().op;
    a.value = value.value().value;
    a.case_mode = value.value().case_mode;
  }
  return a;
}

// Whitespace alone makes a descendant combinator ("a b"). Whitespace around +, > or ~ is skipped,
// so "a > b" and "a>b" both give a child combinator. Leading whitespace is consumed even when
// kNone or kDescendant is returned.
Combinator parse_combinator(CssCursor& cur) {
  SV_LOG_DEBUG("Trying to parse combinator at {}", cur.pos());
  bool spaced = !cur.at_end() && unicode::is_white_space(cur.ch());
  cur.skip_white_space();
  if (cur.at_end()) return Combinator::kNone;
  Combinator c;
  switch (cur.ch()) {
    case '+': c = Combinator::kNextSibling; break;
    case '>': c = Combinator::kChild; break;
    case '~': c = Combinator::kSubsequentSibling; break;
    default: return spaced ? Combinator::kDescendant : Combinator::kNone;
  }
  cur.advance();
  cur.skip_white_space();
  return c;
}

}  // namespace sorvane::css
