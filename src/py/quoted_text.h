// The quoted form of a text, used by every repr and by the messages that
// show a key, path, field or selector source: double quotes, backslash
// escapes, and \u{...} for characters that would not show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::py {

void append_quoted(std::string_view utf8, std::string& out);
std::string quoted(std::string_view utf8);
// ["a", "b"]
std::string quoted_list(const std::vector<std::string>& items);

}  // namespace sorvane::py
