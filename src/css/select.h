// Selector-driven iteration over one document, and the per-document query
// collectors built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/bind.h"
#include "css/match_context.h"
#include "css/model.h"
#include "dom/dom_view.h"

namespace sorvane::css {

// Yields, in document order, every node below `start` that is not a text node
// (comments and DOCTYPEs included) and that some complex selector matches.
// From node 0 that is the whole document but node 0; from an element, its
// descendants only. Matching still looks at ancestors and siblings outside
// that range (`div p` from a p's parent sees the div above it).
class SelectIter {
 public:
  // Binds a copy of `compiled` to the document of `view`.
  SelectIter(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start);

  // The next matching node, or kNoNode, then kNoNode on every later call.
  dom::NodeId next();
  const dom::DomView& view() const { return ctx_.view; }
  // The matcher's steps so far (MatchContext::work).
  uint64_t work() const { return ctx_.work; }

 private:
  BoundSelector bound_;
  dom::NodeRange range_;
  MatchContext ctx_;
};

dom::NodeId select_first(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start);
std::vector<dom::NodeId> select_all(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start);

// Matches, or with `attr` only matches that carry that attribute: "class"
// (any case) counts matches with at least one class name; other names as
// element_has_attr finds them, an empty value included.
uint64_t count_matches(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start,
                       std::optional<std::string_view> attr = std::nullopt);

// The named attribute of each match (element_get_attr); absent values are
// left out when `skip_missing`, else stand as nullopt.
std::vector<std::optional<std::string>> collect_select_attr(SelectIter& it, std::string_view name,
                                                            bool skip_missing);
// The element text of each match.
std::vector<std::string> collect_select_text(SelectIter& it);
// The HTML of each match's subtree, compact or pretty.
std::vector<std::string> collect_select_html(SelectIter& it, bool pretty);

// Whether matching the list reads document text (a text predicate anywhere),
// so that callers over archived documents know to give a view with text.
bool selector_reads_text(const SelectorList& list);

}  // namespace sorvane::css
