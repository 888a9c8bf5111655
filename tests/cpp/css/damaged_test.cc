// A damaged node store (an archived document that passed its checks but was
// corrupted afterwards) ends matching with an InvariantError; no walk spins.
#include <gtest/gtest.h>

#include "common/invariant.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

// Overwrites one link field of one node; `field` is 0 parent, 1 previous
// sibling, 2 next sibling, 3 first child.
dom::DomDocument with_link(const dom::DomDocument& doc, dom::NodeId node, int field, dom::NodeId value) {
  dom::DomDocument copy = doc;
  std::vector<uint8_t> bytes = copy.nodes.bytes();
  size_t at = size_t{node} * dom::kWideRecordSize + 1 + 3 * static_cast<size_t>(field);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  bytes[at + 2] = static_cast<uint8_t>(value >> 16);
  copy.nodes = dom::NodeStore(std::move(bytes), true);
  return copy;
}

TEST(DamagedDocument, LinksThatLoopEndTheCallWithAnInvariantError) {
  testing::Page page("<div id=a><p id=b></p><p id=c><i id=d></i></p></div>");
  ASSERT_TRUE(page.doc.nodes.wide());
  dom::NodeId b = page.find("b"), c = page.find("c"), d = page.find("d");
  struct Case {
    const char* what;
    dom::NodeId node;
    int field;
    dom::NodeId value;
    const char* css;
  } cases[] = {
      {"parent points at itself", d, 0, d, "div i"},
      {"parent points forward", c, 0, d, "div > p"},
      {"previous sibling points at itself", c, 1, c, "p ~ p"},
      {"next sibling points back", b, 2, b, "p:has(~ p)"},
      {"first child points back", c, 3, b, ":has(> i)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dom::DomDocument damaged = with_link(page.doc, k.node, k.field, k.value);
    dom::DomView view = dom::dom_view_from_document(damaged);
    OwnedSelector s = testing::compile(k.css);
    EXPECT_THROW(count_matches(s.list(), view, 0), InvariantError);
  }
}

}  // namespace
}  // namespace sorvane::css
