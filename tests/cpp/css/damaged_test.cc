// A damaged node store (an archived document that passed its checks but was
// corrupted afterwards) ends matching with an InvariantError; no walk spins.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// One div holding n i elements, the last of which links back to the first:
// the link still points backwards, so no link check refuses it, but it
// disagrees with the forward links.
dom::DomDocument skipping_list(int n) {
  std::string html = "<div><i id=first></i>";
  for (int i = 2; i < n; ++i) html += "<i></i>";
  testing::Page page(html + "<i id=last></i></div>");
  return with_link(page.doc, page.find("last"), 1, page.find("first"));
}

struct Refused {
  bool invariant_error = false;
  uint64_t work = 0;
};

Refused select_all(const dom::DomDocument& doc, std::string_view css) {
  OwnedSelector s = testing::compile(css);
  SelectIter it(s.list(), dom::dom_view_from_document(doc), 0);
  Refused r;
  try {
    while (it.next() != dom::kNoNode) {
    }
  } catch (const InvariantError&) {
    r.invariant_error = true;
  }
  r.work = it.work();
  return r;
}

// Counting positions on such a list gave answers that held for neither axis,
// and counted it afresh for every node of it (quadratic): the document is
// refused instead, after work linear in its size (4 times the list at most
// 6 times the steps, where quadratic work takes 16 times).
TEST(DamagedDocument, SiblingLinksThatDisagreeAreRefusedInLinearWork) {
  constexpr int kN = 2000;
  dom::DomDocument small = skipping_list(kN);
  dom::DomDocument large = skipping_list(4 * kN);
  for (const char* css : {":has(~ :nth-child(2))", ":nth-child(2) ~ i", ":first-child ~ i", ":nth-last-child(2)",
                          "i:nth-of-type(2n)", ":nth-last-of-type(3)", "i:only-of-type"}) {
    SCOPED_TRACE(css);
    Refused a = select_all(small, css);
    Refused b = select_all(large, css);
    EXPECT_TRUE(a.invariant_error);
    EXPECT_TRUE(b.invariant_error);
    ASSERT_GT(a.work, 0u);
    EXPECT_LT(static_cast<double>(b.work) / static_cast<double>(a.work), 6.0)
        << a.work << " steps at n = " << kN << ", " << b.work << " at 4n";
  }
}

}  // namespace
}  // namespace sorvane::css
