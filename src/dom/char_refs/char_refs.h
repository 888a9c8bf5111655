// The named character references of HTML: the table of the HTML standard
// (all 2,231 names, the legacy ones without ';' included) and the longest
// match at a position, with the replacement as UTF-8. The HTML tokenizer and
// the selector parser's quoted values both decode with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

}  // namespace sorvane::dom::html
