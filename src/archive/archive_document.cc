/*
 * Opens one document of a mapped archive in place and looks documents up by key. open_document
 * finds the document's bundle by binary search, checks its record and the bundle's string block,
 * and builds a heap-held State whose framed text borrows the frame ends and cells stored in that
 * State. The view functions build DOM views over the record with no text, with text decoded frame
 * by frame, or with the whole text decoded once into one cell. find_key searches the sort index in
 * key order and confirms with one exact comparison.
 */
#include "archive/archive_document.h"

#include <algorithm>
#include <utility>

#include "archive/archived_document.h"
#include "archive/format.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// The last bundle whose first document is at most i: the open proved the
// first indices contiguous, hence non-decreasing.
uint64_t bundle_of(const BundleTableView& bundles, uint64_t i) {
  uint64_t lo = 0;
  uint64_t hi = bundles.size();  // partition point of "first <= i"
  // Example: bundles starting at documents 0, 1000 and 2000 and i = 1500 leave lo at 2, so bundle
  // 1 is returned.
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (bundles.entry(mid).first_doc <= i) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // lo stays 0 only when even the first bundle starts after i, or there are no bundles.
  if (lo == 0) invariant_failed("document " + std::to_string(i) + " lies in no bundle");
  return lo - 1;
}

}  // namespace

Result<ArchiveDocument> open_document(ArchiveRef archive, uint64_t i) {
  const MappedArchive& a = *archive;
  if (i >= a.doc_count()) invariant_failed("document " + std::to_string(i) + " is not in the archive");
  uint64_t b = bundle_of(a.bundle_entries(), i);
  DocEntryRef entry = a.doc_entries().entry(i);
  SV_ASSIGN_OR_RETURN(DocumentRecordView record, a.document_blob_checked(entry.record_offset, entry.record_length));
  SV_ASSIGN_OR_RETURN(BundleStringsView block, a.bundle_strings_checked(b));
  // The document's position inside its bundle; with i = 1500 and a bundle starting at 1000, that
  // is the bundle's document 500.
  FrameRange frames = document_frame_range(block, i - a.bundle_entries().entry(b).first_doc);

  ArchiveDocument doc;
  doc.state_ = std::make_unique<ArchiveDocument::State>();
  ArchiveDocument::State& s = *doc.state_;
  // The ends are moved into the State before the framed text is made, because that text keeps
  // pointers to them and to the cells.
  s.comp_ends = std::move(frames.comp_ends);
  s.raw_ends = std::move(frames.raw_ends);
  s.cells = std::make_unique<FrameCells>(s.comp_ends.size() - 1);
  s.framed = std::make_unique<FramedDocumentText>(
      FramedTextParts{block.text, s.comp_ends, s.raw_ends, a.dictionary(), s.cells.get(), 0,
                      archived_node_store(record.bytes, record.archived_document())});
  doc.record_ = record;
  doc.doc_index_ = i;
  doc.bundle_index_ = b;
  doc.record_offset_ = entry.record_offset;
  doc.record_length_ = entry.record_length;
  doc.archive_ = std::move(archive);
  return doc;
}

std::string_view document_key(const ArchiveDocument& doc) { return doc.record().key(); }

size_t document_root(const ArchiveDocument& doc) { return doc.record().root; }

dom::StringSource document_string_source(const ArchiveDocument& doc) {
  return dom::StringSource::framed(doc.state_->framed.get());
}

dom::DomView document_dom_view(const ArchiveDocument& doc) {
  return dom_view_from_archived(doc.record().bytes, doc.record().archived_document(), dom::StringSource());
}

dom::DomView document_dom_view_framed(const ArchiveDocument& doc) {
  return dom_view_from_archived(doc.record().bytes, doc.record().archived_document(), document_string_source(doc));
}

dom::DomView document_dom_view_with_text(const ArchiveDocument& doc) {
  const ArchiveDocument::State& s = *doc.state_;
  // The first call decodes every frame into the one cell; later calls reuse that buffer.
  std::string_view whole = s.whole_text.get(0, [&s] { return s.framed->to_contiguous(); });
  return dom_view_from_archived(doc.record().bytes, doc.record().archived_document(),
                                dom::StringSource::plain(whole));
}

std::optional<uint32_t> find_key(const MappedArchive& archive, std::string_view key) {
  uint16_t g = static_cast<uint16_t>(key_grapheme_count(key));
  std::span<const uint32_t> order = archive.sort_index();
  const DocTableView& docs = archive.doc_entries();
  // An empty index would leave the loop below reading order[0].
  if (order.empty()) return std::nullopt;
  auto greater_than_probe = [&](uint32_t d) {
    DocEntryRef e = docs.entry(d);
    return key_order_less(g, key, e.grapheme_count, e.key);
  };
  size_t base = 0;
  size_t size = order.size();
  // base always holds the last position so far whose key is not greater than the probe, so when
  // one entry is left, an equal key can only be at base. Example: keys a, b, c and probe b: mid 1
  // keeps base 1, then mid 2 is greater and is dropped.
  while (size > 1) {
    size_t half = size / 2;
    size_t mid = base + half;
    if (!greater_than_probe(order[mid])) base = mid;
    size -= half;
  }
  DocEntryRef found = docs.entry(order[base]);
  // The grapheme count is compared first, as the key order does.
  if (found.grapheme_count != g || found.key != key) return std::nullopt;
  return order[base];
}

std::vector<std::string> archived_keys_to_strings(const MappedArchive& archive) {
  const DocTableView& docs = archive.doc_entries();
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(docs.size()));
  for (uint64_t i = 0; i < docs.size(); ++i) keys.emplace_back(docs.entry(i).key);
  return keys;
}

}  // namespace sorvane::archive
