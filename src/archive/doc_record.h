// The document record: one per stored document, a 264-byte root holding the
// key (archived string), the key's grapheme count, the content hash and the
// ArchivedDomDocument, after the key's out-of-line text and the document's
// arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "dom/document.h"

namespace sorvane::archive {

struct PreparedDocument {
  std::string key;
  dom::DomDocument document;  // compacted, still holding its text
  uint64_t content_hash = 0;
  uint16_t grapheme_count = 0;
};

// Compacts the document, hashes it and counts the key's graphemes.
PreparedDocument prepare_document(std::string key, dom::DomDocument doc);

// The key's extended grapheme clusters with a 32-bit counter; stored and
// compared as its low 16 bits.
uint32_t key_grapheme_count(std::string_view key);

// The record's bytes; the document's text should already be taken out, and
// whatever is left of it is written as the text array.
Result<std::vector<uint8_t>> serialize_document(const PreparedDocument& doc);
// The same bytes into `out`, whose capacity is reused.
Status serialize_document_into(const PreparedDocument& doc, std::vector<uint8_t>& out);

// The fixed fields of a record that passed the structural check.
struct DocumentRecordView {
  std::span<const uint8_t> bytes;  // the whole record
  size_t root;

  std::string_view key() const;
  uint16_t grapheme_count() const;
  uint64_t content_hash() const;
  size_t archived_document() const;  // position of the ArchivedDomDocument in bytes
};

// The structural check of a record held in `bytes` (positioned at an 8-aligned
// address); the structural failure text on failure.
Result<DocumentRecordView> checked_document_record(std::span<const uint8_t> bytes);

// The record at [offset, offset + length) of a whole file, range-checked and
// then structurally checked; Validate errors.
Result<DocumentRecordView> document_blob_checked(std::span<const uint8_t> file, uint64_t offset,
                                                 uint64_t length);

}  // namespace sorvane::archive
