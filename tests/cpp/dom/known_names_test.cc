// The hashed name lookups of the tree builder must answer exactly as the
// table scans they replace, for table names, their case variants and names
// that differ from one by a byte.
#include "dom/known_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane::dom {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  return s;
}

// Each table name, then variants a hash set could confuse with it.
std::vector<std::string> probes(std::string_view name) {
  std::string n(name);
  std::vector<std::string> out = {n, upper(n), n + "x", n + std::string(1, '\0'), "x" + n};
  if (!n.empty()) {
    std::string mixed = n;
    mixed[0] = upper(mixed.substr(0, 1))[0];
    out.push_back(mixed);
    out.push_back(n.substr(0, n.size() - 1));
    std::string changed = n;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    out.push_back(changed);
  }
  // Past the longest short key, and a name padded to its length.
  out.push_back(n + std::string(KnownNames::kMaxLength, 'a'));
  if (n.size() < KnownNames::kMaxLength) out.push_back(n + std::string(KnownNames::kMaxLength - n.size(), '\0'));
  return out;
}

TEST(KnownNames, TagLookupMatchesTheTableScan) {
  std::vector<std::string> all = {"", "a", "A", "svg", "SVG", "foreignObject", "foreignobject", "zzz"};
  for (int id = 0; id <= tag::kExtended; ++id) {
    for (const std::string& p : probes(html_tag_name(static_cast<HtmlTag>(id)))) all.push_back(p);
  }
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lookup_html_tag(name), html_tag_from_name(name));
  }
}

TEST(KnownNames, AttrLookupMatchesTheTableScan) {
  std::vector<std::string> all = {"", "href", "HREF", "viewBox", "viewbox", "data-x", "zzz"};
  for (int id = 0; id <= attr::kLastKnown; ++id) {
    for (const std::string& p : probes(html_attr_name(static_cast<HtmlAttr>(id)))) all.push_back(p);
  }
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lookup_html_attr(name), html_attr_from_name(name));
  }
}

TEST(KnownNames, EveryTableNameIsFound) {
  // Guards the test above against a table whose names all miss alike.
  int found = 0;
  for (int id = tag::kFirstKnown; id <= tag::kLastKnown; ++id) {
    found += lookup_html_tag(html_tag_name(static_cast<HtmlTag>(id))) == id;
  }
  EXPECT_EQ(found, tag::kLastKnown - tag::kFirstKnown + 1);
  EXPECT_EQ(lookup_html_attr("href"), html_attr_from_name("href"));
  EXPECT_NE(lookup_html_attr("href"), attr::kUnknown);
}

}  // namespace
}  // namespace sorvane::dom
