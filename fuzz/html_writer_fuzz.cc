// Rendering any parsed page, whole or from any node, must not crash; and
// rendering the reparsed compact output again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dom/html_writer.h"
#include "dom/parse.h"

using namespace sorvane::dom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc.ok()) return 0;
  DomView view = dom_view_from_document(*doc);
  std::string compact = to_html(view, false, 0);
  std::string pretty = to_html(view, true, 0);
  // Subtrees of small documents only: rendering every node is quadratic.
  if (view.nodes.node_count() < 200) {
    for (NodeId n = 1; n < view.nodes.node_count(); ++n) {
      if (view.nodes.raw_kind(n) == 2) continue;
      (void)to_html(view, false, n);
      (void)to_html(view, true, n);
    }
  }
  auto again = parse_document(compact);
  if (!again.ok()) return 0;
  std::string second = to_html(dom_view_from_document(*again), false, 0);
  auto third_doc = parse_document(second);
  if (!third_doc.ok()) return 0;
  if (to_html(dom_view_from_document(*third_doc), false, 0) != second) std::abort();
  return 0;
}
