// ArchiveDocument: one document of an opened archive, read in place. It holds
// the archive, copies of its frames' ends and one decode-once cell per text
// frame (and one for its whole text); opening it checks its record and, on
// the bundle's first use, the bundle's string block, and copies no document
// data. Also the lookup of a document by key through the sort index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/framed_text.h"
#include "archive/mapped_archive.h"
#include "common/result.h"
#include "dom/dom_view.h"

namespace sorvane::archive {

class ArchiveDocument {
 public:
  ArchiveDocument(ArchiveDocument&&) noexcept = default;
  ArchiveDocument& operator=(ArchiveDocument&&) noexcept = default;

  const MappedArchive& archive() const { return *archive_; }
  const ArchiveRef& archive_ref() const { return archive_; }
  uint64_t index() const { return doc_index_; }
  uint64_t bundle() const { return bundle_index_; }
  uint64_t record_offset() const { return record_offset_; }
  uint64_t record_length() const { return record_length_; }
  // The record's bytes in the map and its fixed fields.
  const DocumentRecordView& record() const { return record_; }
  size_t frame_count() const { return state_->framed->frame_count(); }
  // Frames decoded so far, each at most once.
  size_t frames_decoded() const { return state_->cells->fills(); }

 private:
  // Held on the heap so that the framed text's borrowed pointers stay put
  // when the document moves.
  struct State {
    std::vector<uint32_t> comp_ends;
    std::vector<uint32_t> raw_ends;
    std::unique_ptr<FrameCells> cells;
    std::unique_ptr<FramedDocumentText> framed;
    FrameCells whole_text{1};
  };

  ArchiveDocument() = default;
  friend Result<ArchiveDocument> open_document(ArchiveRef archive, uint64_t i);
  friend dom::StringSource document_string_source(const ArchiveDocument& doc);
  friend dom::DomView document_dom_view_with_text(const ArchiveDocument& doc);

  ArchiveRef archive_;
  std::unique_ptr<State> state_;
  DocumentRecordView record_;
  uint64_t doc_index_ = 0;
  uint64_t bundle_index_ = 0;
  uint64_t record_offset_ = 0;
  uint64_t record_length_ = 0;
};

// Document i (i < doc_count(), which callers check first). Validate, in
// order: the record's range and structure, then the bundle block's range,
// structure, end tables and document count. Opening decodes nothing.
Result<ArchiveDocument> open_document(ArchiveRef archive, uint64_t i);

// The key stored in the document's record, borrowed from the map.
std::string_view document_key(const ArchiveDocument& doc);
// The position of the record's root inside record().bytes.
size_t document_root(const ArchiveDocument& doc);

// The document's text as frames, each decoded on first read into the
// document's cells (a damaged frame: InvariantError "corrupt string frame...").
dom::StringSource document_string_source(const ArchiveDocument& doc);

// Views over the archived record: without text (for queries that read none),
// over the framed text, and over the whole text decoded once into one buffer.
// Each borrows from the document, which must outlive it.
dom::DomView document_dom_view(const ArchiveDocument& doc);
dom::DomView document_dom_view_framed(const ArchiveDocument& doc);
dom::DomView document_dom_view_with_text(const ArchiveDocument& doc);

// The document whose key equals `key` byte for byte, found by binary search
// over the sort index with the key order (grapheme count, then bytes), and
// one final comparison; nothing when absent.
std::optional<uint32_t> find_key(const MappedArchive& archive, std::string_view key);

// Every key of the doc table, copied, in document order.
std::vector<std::string> archived_keys_to_strings(const MappedArchive& archive);

}  // namespace sorvane::archive
