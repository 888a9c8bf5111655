// Any bytes offered as a whole archive file, through the reader library
// alone: the open refuses them with an archive error, or every document
// either fails to open with an archive error or reads to the end, with
// damage met while reading ending in InvariantError. Keys, lookups and
// metadata cells are read too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/archive_document.h"
#include "archive/errors.h"
#include "archive/mapped_archive.h"
#include "common/invariant.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "dom/html_writer.h"

using namespace sorvane;

namespace {

void read_view(const dom::DomView& v) {
  for (dom::NodeId n = 0; n < v.nodes.node_count(); ++n) {
    (void)dom::node_tag_name(v, n);
    (void)dom::node_text(v, n);
    (void)v.nodes.following_node(n);
    if (v.nodes.is_text_or_comment(n)) continue;
    dom::for_each_attribute(v, n, [](const dom::Attribute&) { return true; });
    dom::for_each_class_name(v, n, [](std::string_view) {});
  }
  (void)dom::element_text(v, 0);
  (void)dom::to_html(v, false, 0);
  (void)dom::to_html(v, true, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<archive::ArchiveRef> opened = archive::open_archive_from_bytes(std::span<const uint8_t>(data, size));
  if (!opened.ok()) {
    if (!archive::archive_error_of(opened.status())) __builtin_trap();
    return 0;
  }
  const archive::MappedArchive& a = **opened;
  for (const std::string& key : archive::archived_keys_to_strings(a)) (void)archive::find_key(a, key);
  for (uint64_t i = 0; i < a.doc_count(); ++i) {
    if (a.has_metadata()) {
      const archive::MetaTableView& table = *a.meta_table();
      for (uint64_t j = 0; j < table.column_count(); ++j) (void)archive::meta_cell(table.column(j), i);
    }
    Result<archive::ArchiveDocument> doc = archive::open_document(*opened, i);
    if (!doc.ok()) {
      if (!archive::archive_error_of(doc.status())) __builtin_trap();
      continue;
    }
    (void)archive::document_key(*doc);
    try {
      read_view(archive::document_dom_view_framed(*doc));
      read_view(archive::document_dom_view_with_text(*doc));
    } catch (const InvariantError&) {
    }
  }
  return 0;
}
