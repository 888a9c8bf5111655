/*
 * prepare_document compacts a document and computes its content hash and the key's grapheme count;
 * serialize_document_into then writes the key text and the document's arrays into a section before
 * the fixed-size root, so the root's fields can point back at bytes already placed.
 */
#include "archive/doc_record.h"

#include "archive/archived_document.h"
#include "archive/content_hash.h"
#include "archive/format.h"
#include "archive/section_builder.h"

namespace sorvane::archive {

PreparedDocument prepare_document(std::string key, dom::DomDocument doc) {
  // Compaction comes before hashing, so the hash covers the compacted form that is later
  // serialized.
  compact_document(doc);
  PreparedDocument out;
  out.content_hash = content_hash(doc);
  out.grapheme_count = static_cast<uint16_t>(key_grapheme_count(key));
  out.key = std::move(key);
  out.document = std::move(doc);
  return out;
}

Status serialize_document_into(const PreparedDocument& doc, std::vector<uint8_t>& bytes) {
  SectionBuilder out(std::move(bytes));
  SV_ASSIGN_OR_RETURN(PlacedString key, out.add_string_text(doc.key));
  ArchivedArrayPositions arrays = write_document_arrays(out, doc.document);
  // The root is opened only after the key text and arrays are in place, because its fields hold
  // their positions.
  size_t root = out.begin_root(kDocumentRecordRootSize);
  out.put_string(root + kRecordKeyAt, key);
  out.put_u16(root + kRecordGraphemesAt, doc.grapheme_count);
  out.put_u64(root + kRecordHashAt, doc.content_hash);
  resolve_document(out, root + kRecordDocumentAt, doc.document, arrays);
  bytes = std::move(out).finish();
  return Status::ok_status();
}

Result<std::vector<uint8_t>> serialize_document(const PreparedDocument& doc) {
  std::vector<uint8_t> bytes;
  SV_TRY(serialize_document_into(doc, bytes));
  return bytes;
}

}  // namespace sorvane::archive
