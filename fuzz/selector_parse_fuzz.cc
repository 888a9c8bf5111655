// Any text compiles or is refused with a positioned message; a compiled list
// binds to a page and runs over every node of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "css/match.h"
#include "css/owned.h"
#include "css/select.h"
#include "dom/parse.h"

using namespace sorvane;

namespace {

const dom::DomDocument& sample_page() {
  static const dom::DomDocument doc = std::move(dom::parse_document(
      "<!DOCTYPE html><html lang=en><body><div id=main class='a b'><p title=Home>one<!--c--></p>"
      "<p class=x data-x=1>two <b>three</b></p><x-y></x-y><ul><li>1</li><li>2</li></ul></div>"
      "<script>var total;</script></body></html>")).value();
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view css(reinterpret_cast<const char*>(data), size);
  Result<css::OwnedSelector> s = css::compile_owned_selector(css);
  if (!s.ok()) {
    std::string_view message = s.status().message();
    bool chained = message.rfind("Failed to parse selector list at ", 0) == 0;
    bool alone = message == "No selector found" || message.rfind("Unterminated selector list at ", 0) == 0;
    if (!chained && !alone) std::abort();
    return 0;
  }
  if (s->source() != css) std::abort();
  (void)css::canonical_text(s->list());
  dom::DomView view = dom::dom_view_from_document(sample_page());
  std::vector<dom::NodeId> selected = css::select_all(s->list(), view, 0);
  size_t next = 0;
  for (dom::NodeId n = 0; n < view.nodes.node_count(); ++n) {
    bool match = css::matches(s->list(), view, n);
    if (n == 0 || view.nodes.raw_kind(n) == dom::tag::kText) continue;
    bool yielded = next < selected.size() && selected[next] == n;
    if (yielded) ++next;
    if (yielded != match) std::abort();
  }
  // Every selected node was met in the walk above, in document order.
  if (next != selected.size()) std::abort();
  return 0;
}
