#include "py/quoted_text.h"

#include <cstdio>

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::py {
namespace {

// Characters that would not show: grapheme extenders, and what is not
// printable (Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs but the space).
bool needs_code_escape(char32_t c) { return unicode::is_grapheme_extend(c) || !unicode::is_printable(c); }

}  // namespace

void append_quoted(std::string_view utf8, std::string& out) {
  out += '"';
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* start = p;
    // decode_utf8 advances p past the character; start keeps its first byte for the copy below.
    char32_t c = unicode::decode_utf8(p, end);
    switch (c) {
      case U'\0': out += "\\0"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\\': out += "\\\\"; continue;
      case U'"': out += "\\\""; continue;
      default: break;
    }
    if (needs_code_escape(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      // Copies the bytes as they were rather than re-encoding the code point.
      out.append(start, static_cast<size_t>(p - start));
    }
  }
  out += '"';
}

std::string quoted(std::string_view utf8) {
  std::string out;
  append_quoted(utf8, out);
  return out;
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    // ", " goes before every item but the first, so an empty list gives "[]".
    if (i > 0) out += ", ";
    append_quoted(items[i], out);
  }
  out += ']';
  return out;
}

}  // namespace sorvane::py
