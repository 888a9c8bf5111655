// Character-reference escaping for HTML output. Both functions append to
// `out` run by run: the bytes up to the next one that needs an entity are
// copied in one piece, then the entity.
#pragma once

#include <string>
#include <string_view>

namespace sorvane::dom {

// "&", "<" and ">" as entities; quotes and everything else unchanged.
void append_escaped_text(std::string& out, std::string_view text);
// The same and the double quote as "&quot;", for double-quoted attribute values.
void append_escaped_attr(std::string& out, std::string_view value);

}  // namespace sorvane::dom
