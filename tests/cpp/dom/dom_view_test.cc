/*
 * Tests for the read helpers over a parsed document. `NodeRange` walks node ids with flags for
 * text and comments. `AxisIter` walks children, siblings and ancestors. The attribute getters
 * match names regardless of case. There are text, simple-selector and CSS-path builders. A view
 * whose text source is replaced still answers structural queries. Node links that point back at a
 * node end the call with `InvariantError`.
 */
#include "dom/dom_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/invariant.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "dom/parse.h"

namespace sorvane::dom {
namespace {

// Records a test failure when parsing fails, so each test below can assume a document.
DomDocument parse_ok(std::string_view html) {
  Result<DomDocument> r = parse_document(html);
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

// The first node whose tag name is `name`.
NodeId find(const DomView& v, std::string_view name, int skip = 0) {
  for (NodeId n = 0; n < v.nodes.node_count(); ++n) {
    if (node_tag_name(v, n) == name && skip-- == 0) return n;
  }
  ADD_FAILURE() << "no " << name;
  return 0;
}

std::vector<std::string> names(const DomView& v, NodeRange range) {
  std::vector<std::string> out;
  // Pulls ids until the range yields `kNoNode`. Text and comment nodes show up as the tag names
  // "text" and "comment".
  for (NodeId n = range.next_node(v.nodes); n != kNoNode; n = range.next_node(v.nodes)) {
    out.emplace_back(node_tag_name(v, n));
  }
  return out;
}

// The doctype is offered in every case. The text "t" and the comment inside p appear only when
// their flag is set, and in document order.
TEST(NodeRange, OffersElementsAndSkipsTextAndCommentsByFlag) {
  DomDocument doc = parse_ok("<!DOCTYPE html><p>t<!--c--></p>");
  DomView v = dom_view_from_document(doc);
  struct Case {
    bool keep_comments, keep_text;
    std::vector<std::string> expected;
  } cases[] = {
      {false, false, {"DOCTYPE", "p"}},
      {true, false, {"DOCTYPE", "p", "comment"}},
      {false, true, {"DOCTYPE", "p", "text"}},
      {true, true, {"DOCTYPE", "p", "text", "comment"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keep_comments << c.keep_text);
    NodeRange r = nodes_after(v.nodes, 0);
    r.keep_comments = c.keep_comments;
    r.keep_text = c.keep_text;
    EXPECT_EQ(names(v, r), c.expected);
  }
}

TEST(NodeRange, EdgesOfTheDocument) {
  DomDocument doc = parse_ok("<div><p>x</p></div><span></span>");
  DomView v = dom_view_from_document(doc);
  NodeId count = v.nodes.node_count();
  for (NodeId n : {count - 1, count, count + 5}) {
    // The last node and any id past the end all give an empty range with `next` and `end` both
    // equal to the node count.
    NodeRange r = nodes_after(v.nodes, n);
    EXPECT_EQ(r.next, count);
    EXPECT_EQ(r.end, count);
  }
  EXPECT_EQ(names(v, subtree_range(v.nodes, find(v, "span"))), std::vector<std::string>{});
  EXPECT_EQ(names(v, subtree_range(v.nodes, find(v, "div"))), (std::vector<std::string>{"p"}));
  // The subtree of the root holds every element. Its text "x" is skipped by the default flags.
  EXPECT_EQ(names(v, subtree_range(v.nodes, 0)), (std::vector<std::string>{"div", "p", "span"}));
}

TEST(AxisIter, WalksEachAxisSkippingTextAndComments) {
  DomDocument doc = parse_ok("<ul>a<li>1</li><!--c--><li>2</li>b<li>3</li></ul>");
  DomView v = dom_view_from_document(doc);
  NodeId ul = find(v, "ul");
  NodeId second = find(v, "li", 1);
  auto walk = [&](NodeId from, Axis axis) {
    std::vector<NodeId> out;
    AxisIter it(v.nodes, from, axis);
    for (NodeId n = it.next(); n != kNoNode; n = it.next()) out.push_back(n);
    return out;
  };
  // The text nodes "a" and "b" and the comment between the li elements are skipped on every axis.
  EXPECT_EQ(walk(ul, Axis::kChildren), (std::vector<NodeId>{find(v, "li"), second, find(v, "li", 2)}));
  EXPECT_EQ(walk(second, Axis::kPrecedingSiblings), (std::vector<NodeId>{find(v, "li")}));
  EXPECT_EQ(walk(second, Axis::kFollowingSiblings), (std::vector<NodeId>{find(v, "li", 2)}));
  // Ancestors run from the nearest outward and end at the root, 0.
  EXPECT_EQ(walk(second, Axis::kAncestors), (std::vector<NodeId>{ul, 0}));
}

// Lookup ignores case. Of the repeated id attributes the first, "one", wins. The class value reads
// with its space run collapsed ("a b"), and an empty class reads as missing. A bare attribute
// reads as an empty value.
TEST(ElementAttrs, GetAttrByNameAndCase) {
  DomDocument doc = parse_ok(
      "<p class='a  b' href=x data-x=1 id=one id=two></p><p class=''></p><p></p><input disabled>");
  DomView v = dom_view_from_document(doc);
  NodeId p = find(v, "p");
  struct Case {
    NodeId node;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {p, "CLASS", "a b"},
      {p, "HREF", "x"},
      {p, "Data-X", "1"},
      {p, "id", "one"},
      {p, "title", std::nullopt},
      {find(v, "p", 1), "class", std::nullopt},
      {find(v, "p", 2), "class", std::nullopt},
      {find(v, "input"), "disabled", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(element_get_attr(v, c.node, c.name), c.value);
  }
  EXPECT_EQ(element_id_value(v, p), std::optional<std::string_view>("one"));
  EXPECT_TRUE(element_has_attr(v, p, AttrName::from_name("data-X")));
  EXPECT_FALSE(element_has_attr(v, find(v, "p", 2), AttrName::from_name("id")));
  EXPECT_FALSE(has_class_names(v, find(v, "p", 1)));
}

TEST(ElementText, TextOwnTextSelectorAndPath) {
  DomDocument doc = parse_ok(
      "<html><body><div id=main><p>a<b>c</b>d<!--x--></p></div>"
      "<div id=k class='a b' id=z><i><b>only</b></i></div></body></html>"
      "<script>s</script>t<svg><style><g>in</g></style></svg>");
  DomView v = dom_view_from_document(doc);
  NodeId p = find(v, "p");
  // Element text joins all descendant text and skips the comment. Own text keeps only the direct
  // text children "a" and "d".
  EXPECT_EQ(element_text(v, p), "acd");
  EXPECT_EQ(element_own_text(v, p), "ad");
  // i holds only an element, so its own text is empty.
  EXPECT_EQ(element_own_text(v, find(v, "i")), "");
  EXPECT_EQ(element_text(v, find(v, "script")), "s");
  // Script text is left out below other nodes; text nested deeper in a style
  // element counts, since only the immediate parent is tested.
  EXPECT_EQ(element_text(v, 0), "acdonlytin");
  // Id, then classes in source order. The repeated id keeps its first value, k.
  EXPECT_EQ(element_simple_selector(v, find(v, "div", 1)), "div#k.a.b");
  EXPECT_EQ(element_simple_selector(v, find(v, "i")), "i");
  // The path joins the simple selectors from html down to the node. The root adds no step, so its
  // own path is empty.
  EXPECT_EQ(element_css_path(v, p), "html > body > div#main > p");
  EXPECT_EQ(element_css_path(v, find(v, "html")), "html");
  EXPECT_EQ(element_css_path(v, 0), "");
  EXPECT_EQ(node_tag_name(v, 0), "sys_root");
}

// An empty class attribute adds no "." to the selector.
TEST(ElementText, EmptyClassRunShowsNoDot) {
  DomDocument doc = parse_ok("<p class=''>x</p>");
  DomView v = dom_view_from_document(doc);
  EXPECT_EQ(element_simple_selector(v, 1), "p");
}

TEST(DomView, ViewWithoutTextAnswersEverythingElse) {
  DomDocument doc = parse_ok("<my-el id=a class=b>t</my-el>");
  // The view's text is replaced by an empty `StringSource`. Names, ids and classes still answer,
  // but reading text throws `InvariantError`.
  DomView v = with_text(dom_view_from_document(doc), StringSource());
  EXPECT_EQ(element_simple_selector(v, 1), "my-el#a.b");
  EXPECT_THROW(element_text(v, 1), InvariantError);
}

TEST(NodeStoreView, DamagedLinksEndTheCallInsteadOfLooping) {
  // A root whose first child points back at itself, as a damaged archive could hold.
  NodeStore store;
  NodeId a = store.append_child(0, 39);
  std::vector<uint8_t> bytes = store.bytes();
  bytes[20 + 7] = static_cast<uint8_t>(a);  // a's next sibling = a
  bytes[20 + 8] = 0;
  bytes[20 + 9] = 0;
  NodeStore damaged(std::move(bytes), true);
  // Following a link back to the same node throws `InvariantError` on both calls rather than
  // returning.
  EXPECT_THROW(damaged.view().node_next_sibling(a), InvariantError);
  EXPECT_THROW(damaged.view().following_node(a), InvariantError);
}

}  // namespace
}  // namespace sorvane::dom
