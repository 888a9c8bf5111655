// Any bytes must parse without a crash, into a tree whose links and spans
// stay inside the document. Parsing refuses a page only over a capacity
// limit; any other failure is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dom/parse.h"

using namespace sorvane::dom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view html(reinterpret_cast<const char*>(data), size);
  auto doc = parse_document(html);
  if (!doc.ok()) {
    if (doc.status().code() != sorvane::Code::kCapacity) std::abort();
    return 0;
  }
  NodeStoreView v = doc->nodes.view();
  for (NodeId n = 1; n < v.node_count(); ++n) {
    if (v.node_parent(n) >= n) std::abort();
    if (v.is_text_or_comment(n)) {
      TextSpan s = v.node_text_span(n);
      if (s.start > s.end || s.end > doc->text.size()) std::abort();
    } else {
      (void)v.node_kind(n);
      for (uint16_t c : read_run(doc->class_runs, v.node_class_run(n))) {
        (void)doc->identities.heap.view().get(c);
      }
      for (uint16_t e : read_run(doc->attrs.runs, v.node_attr_run(n))) {
        (void)view_of(doc->attrs).get(e, doc->identities.heap.view());
      }
    }
  }
  return 0;
}
