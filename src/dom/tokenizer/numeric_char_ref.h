// Numeric character references of the HTML tokenizer: the replacement rules
// of the HTML standard and the parse error that each replacement is.
#pragma once

#include <cstdint>

#include "dom/tokenizer/token_sink.h"

namespace sorvane::dom::html {

// What a numeric reference &#N; / &#xN; stands for, given its value (values
// above 0x10FFFF may be passed saturated at any larger number).
struct NumericCharRef {
  char32_t code_point = 0;
  bool has_error = false;  // the reference is a parse error, `error` says which
  ParseError error = ParseError::kNullCharacterReference;
};

// 0, surrogates and values above 0x10FFFF become U+FFFD; 0x80-0x9F become
// their windows-1252 characters where that table has one; noncharacters and
// other controls stay as they are. Each of these is a parse error.
NumericCharRef resolve_numeric_char_ref(uint32_t value);

}  // namespace sorvane::dom::html
