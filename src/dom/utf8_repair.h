// Input repair: the tokenizer reads valid UTF-8 only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::dom {

// The length of the longest valid UTF-8 prefix of `s`.
size_t valid_utf8_prefix(std::string_view s);

// `s` with each maximal invalid subpart replaced by U+FFFD (the WHATWG decoder's rule).
std::string repair_utf8(std::string_view s);

}  // namespace sorvane::dom
