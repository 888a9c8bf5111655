/*
 * Escapes text for HTML output with one 256-entry table per context, mapping each byte to an index
 * into kEntities, 0 meaning copy unchanged. append_escaped copies the longest run of unchanged
 * bytes in one piece, then one entity, and repeats until the input ends.
 */
#include "dom/html_escape.h"

#include <array>
#include <cstdint>

namespace sorvane::dom {

namespace {

// Entity index per byte; 0 for a byte written as it is.
using EscapeTable = std::array<uint8_t, 256>;
constexpr std::string_view kEntities[] = {"", "&amp;", "&lt;", "&gt;", "&quot;"};

constexpr EscapeTable make_table(bool quote) {
  EscapeTable t{};
  t['&'] = 1;
  t['<'] = 2;
  t['>'] = 3;
  if (quote) t['"'] = 4;
  return t;
}

constexpr EscapeTable kTextTable = make_table(false);
constexpr EscapeTable kAttrTable = make_table(true);

void append_escaped(std::string& out, std::string_view s, const EscapeTable& table) {
  const char* p = s.data();
  const char* end = p + s.size();
  for (;;) {
    const char* run = p;
    while (p != end && table[static_cast<uint8_t>(*p)] == 0) ++p;
    out.append(run, p);
    if (p == end) return;
    out.append(kEntities[table[static_cast<uint8_t>(*p)]]);
    ++p;
  }
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) { append_escaped(out, text, kTextTable); }

void append_escaped_attr(std::string& out, std::string_view value) { append_escaped(out, value, kAttrTable); }

}  // namespace sorvane::dom
