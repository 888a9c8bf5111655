// Character references of HTML: the named table of the HTML standard (all
// 2,231 names, the legacy ones without ';' included), the replacement rules
// of numeric references, and UTF-8 encoding of the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dom/tokenizer/token_sink.h"

namespace sorvane::dom::html {

// Result of a named lookup. `length` is 0 when nothing matched.
struct NamedCharRef {
  size_t length = 0;            // bytes of the matched name, ';' included when it has one
  char32_t code_points[2] = {};
  uint8_t code_point_count = 0;  // 1 or 2 on a match
  uint8_t utf8_length = 0;       // bytes used in `utf8`
  char utf8[8] = {};             // the code points as UTF-8

  bool matched() const { return length != 0; }
  std::string_view utf8_view() const { return {utf8, utf8_length}; }
};

// Longest name of the table that is a prefix of `text`, the bytes after an
// '&'. "notin;" gives "notin;", "notit;" gives "not" (a legacy name without
// ';'); whether a match without ';' counts is the caller's rule (the HTML
// tokenizer keeps it as written in attribute values when '=' or an ASCII
// letter or digit follows). Reads at most 32 bytes; never allocates.
NamedCharRef match_named_char_ref(std::string_view text);

// Number of names in the table (2,231).
size_t named_char_ref_count();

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
