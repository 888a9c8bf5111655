// A selector and a page (split at the first NUL byte): selection from node 0
// agrees with the unbound test of every node, selection from an element stays
// inside its subtree, and the collectors run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "css/match.h"
#include "css/owned.h"
#include "css/select.h"
#include "dom/parse.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string_view css = input.substr(0, split);
  std::string_view html = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  Result<css::OwnedSelector> s = css::compile_owned_selector(css);
  if (!s.ok()) return 0;
  Result<dom::DomDocument> doc = dom::parse_document(html);
  if (!doc.ok()) {
    // A page is refused only over a capacity limit.
    if (doc.status().code() != Code::kCapacity) std::abort();
    return 0;
  }
  dom::DomView view = dom::dom_view_from_document(*doc);
  const css::SelectorList& list = s->list();

  std::vector<dom::NodeId> selected = css::select_all(list, view, 0);
  size_t next = 0;
  for (dom::NodeId n = 1; n < view.nodes.node_count(); ++n) {
    if (view.nodes.raw_kind(n) == dom::tag::kText) continue;
    bool yielded = next < selected.size() && selected[next] == n;
    if (yielded) ++next;
    if (yielded != css::matches(list, view, n)) std::abort();
  }
  if (next != selected.size()) std::abort();

  // From the first few elements: their descendants only, and the same verdicts.
  int starts = 0;
  for (dom::NodeId start = 1; start < view.nodes.node_count() && starts < 4; ++start) {
    if (view.nodes.is_text_or_comment(start)) continue;
    ++starts;
    dom::NodeId end = view.nodes.following_node(start);
    for (dom::NodeId n : css::select_all(list, view, start)) {
      if (n <= start || n >= end || !css::matches(list, view, n)) std::abort();
    }
  }

  if (css::count_matches(list, view, 0) != selected.size()) std::abort();
  (void)css::count_matches(list, view, 0, "class");
  css::SelectIter texts(list, view, 0);
  (void)css::collect_select_text(texts);
  css::SelectIter attrs(list, view, 0);
  (void)css::collect_select_attr(attrs, "href", false);
  return 0;
}
