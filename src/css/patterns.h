// The small pattern parsers that the selector rules call. Each looks at the
// cursor's character, consumes what it accepts and leaves the cursor on the
// first character it does not; it gives a value, nothing, or an error.
#pragma once

#include <cstdint>
#include <string_view>

#include "css/cursor.h"
#include "css/model.h"
#include "css/parsed.h"

namespace sorvane::css {

// One parse: the cursor, where decoded values are kept, and how deep the
// current rule sits inside :not(), :is() and :has() arguments.
struct ParseState {
  CssCursor cur;
  SelectorText* text;
  unsigned nesting = 0;
};

Parsed<std::string_view> parse_text_pattern(const TextPattern& pattern, CssCursor& cur);
// The value between quotes, with character references decoded.
Parsed<std::string_view> parse_quoted_string(ParseState& st);
Parsed<uint64_t> parse_integer_pattern(CssCursor& cur);
Parsed<OrdinalPattern> parse_ordinal_pattern(CssCursor& cur);
Parsed<AttrOperator> parse_attribute_operator(CssCursor& cur);
// Never nothing: kDefault when no indicator is written.
Parsed<CaseMode> parse_case_indicator(CssCursor& cur);

struct AttributeValue {
  AttrOperator op;
  std::string_view value;
  CaseMode case_mode;
};
Parsed<AttributeValue> parse_attribute_value(ParseState& st);
// The inside of "[...]"; the bind fields are left as parsed.
Parsed<AttributeSelector> parse_attribute_pattern(ParseState& st);
// Never fails: kNone when no combinator stands at the cursor.
Combinator parse_combinator(CssCursor& cur);

}  // namespace sorvane::css
