// Any bytes offered as a document record: the structural check refuses them
// or every read through the view either succeeds or ends in InvariantError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archived_document.h"
#include "archive/doc_record.h"
#include "common/invariant.h"
#include "dom/dom_view.h"
#include "dom/element_attrs.h"
#include "dom/html_writer.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An allocation of its own, so that alignment is the buffer's, as in a map.
  std::vector<uint8_t> record(data, data + size);
  Result<archive::DocumentRecordView> checked = archive::checked_document_record(record);
  if (!checked.ok()) return 0;
  static const std::string text(512, 't');
  try {
    (void)checked->key();
    dom::DomView v = archive::dom_view_from_archived(record, checked->archived_document(), dom::StringSource::plain(text));
    for (dom::NodeId n = 0; n < v.nodes.node_count(); ++n) {
      (void)dom::node_tag_name(v, n);
      (void)dom::node_text(v, n);
      if (v.nodes.is_text_or_comment(n)) continue;
      dom::for_each_attribute(v, n, [](const dom::Attribute&) { return true; });
      dom::for_each_class_name(v, n, [](std::string_view) {});
    }
    (void)dom::to_html(v, false, 0);
  } catch (const InvariantError&) {
  }
  return 0;
}
