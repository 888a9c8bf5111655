/*
 * Parses HTML into a document and the view built over it, and turns node lists into space-joined
 * ids or tag names so tests can compare results as short strings. compile and parse_or_fail record
 * a non-fatal failure and return a fallback value, so a bad input fails the test without ending
 * it. select runs the bound iteration from a start node, while unbound_matches asks each node
 * separately, and tests compare the two descriptions. compile_error returns the parser's full
 * message chain, or an empty string when the text compiles.
 */
#include "css_test_support.h"

#include <gtest/gtest.h>

#include "css/match.h"
#include "css/select.h"
#include "dom/element_attrs.h"

namespace sorvane::css::testing {

namespace {

// On a parse error this records a non-fatal failure and returns an empty document, so the Page
// constructor still finishes.
dom::DomDocument parse_or_fail(std::string_view html) {
  Result<dom::DomDocument> r = dom::parse_document(html);
  if (!r.ok()) {
    ADD_FAILURE() << r.status().message();
    return dom::DomDocument{};
  }
  return std::move(r).value();
}

}  // namespace

// view is built from doc in the initializer list, which is sound only because doc is declared
// before view and members are initialized in declaration order.
Page::Page(std::string_view html) : doc(parse_or_fail(html)), view(dom::dom_view_from_document(doc)) {}

dom::NodeId Page::find(std::string_view id, int skip) const {
  for (dom::NodeId n = 0; n < view.nodes.node_count(); ++n) {
    if (view.nodes.is_text_or_comment(n)) continue;
    std::optional<std::string_view> value = dom::element_id_value(view, n);
    // A node is compared by its id when it has one, otherwise by its tag name. Because of the &&,
    // skip counts down only on nodes that compare equal, so find("p", 1) returns the second such
    // node.
    if ((value ? *value : dom::node_tag_name(view, n)) == id && skip-- == 0) return n;
  }
  ADD_FAILURE() << "no node " << id;
  return dom::kNoNode;
}

std::string Page::describe(const std::vector<dom::NodeId>& nodes) const {
  std::string out;
  for (dom::NodeId n : nodes) {
    if (!out.empty()) out += ' ';
    std::optional<std::string_view> id;
    if (!view.nodes.is_text_or_comment(n)) id = dom::element_id_value(view, n);
    out += id ? *id : dom::node_tag_name(view, n);
  }
  return out;
}

OwnedSelector compile(std::string_view css) {
  Result<OwnedSelector> r = compile_owned_selector(css);
  if (!r.ok()) {
    ADD_FAILURE() << "\"" << css << "\": " << r.status().message();
    // On failure a substitute selector is returned so the caller can keep going; the test is
    // already marked failed.
    return std::move(compile_owned_selector("no-such-tag")).value();
  }
  return std::move(r).value();
}

std::string select(const Page& page, std::string_view css, dom::NodeId start) {
  return page.describe(select_all(compile(css).list(), page.view, start));
}

std::string unbound_matches(const Page& page, std::string_view css) {
  OwnedSelector s = compile(css);
  std::vector<dom::NodeId> found;
  // Starts at node 1 and leaves out text nodes, the same set the corpus test checks, so the two
  // helpers cover the same nodes.
  for (dom::NodeId n = 1; n < page.view.nodes.node_count(); ++n) {
    if (page.view.nodes.raw_kind(n) != dom::tag::kText && matches(s.list(), page.view, n)) found.push_back(n);
  }
  return page.describe(found);
}

std::string compile_error(std::string_view css) {
  Result<OwnedSelector> r = compile_owned_selector(css);
  return r.ok() ? std::string() : std::string(r.status().message());
}

}  // namespace sorvane::css::testing
