// Rendering any parsed page, whole or from any node, must not crash; and
// rendering the reparsed compact output again gives the same bytes. A page is
// refused only over a capacity limit; any other parse failure is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dom/html_writer.h"
#include "dom/parse.h"

using namespace sorvane::dom;

namespace {

// A capacity refusal is an accepted outcome; anything else must not happen.
bool parsed_or_over_capacity(const sorvane::Result<DomDocument>& doc) {
  if (doc.ok()) return true;
  if (doc.status().code() != sorvane::Code::kCapacity) std::abort();
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed_or_over_capacity(doc)) return 0;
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
  if (!parsed_or_over_capacity(again)) return 0;
  std::string second = to_html(dom_view_from_document(*again), false, 0);
  auto third_doc = parse_document(second);
  if (!parsed_or_over_capacity(third_doc)) return 0;
  if (to_html(dom_view_from_document(*third_doc), false, 0) != second) std::abort();
  return 0;
}
