// A document in the form an archive keeps it: its record's bytes and its text
// as compressed frames, with what its doc table entry needs. Made once, when
// the document is added, so a builder holds no document model until its write
// and the write only copies bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/doc_record.h"
#include "archive/frames.h"
#include "common/result.h"
#include "common/status.h"

namespace sorvane::archive {

struct StoredDocumentView {
  std::string_view key;
  uint16_t grapheme_count = 0;
  uint64_t content_hash = 0;
  std::span<const uint8_t> record;
  std::span<const uint8_t> compressed;  // every frame back to back
  std::span<const uint32_t> comp_ends;  // one per frame, cumulative within the document
  std::span<const uint32_t> raw_ends;
};

// The buffers of storing a document, kept from one document to the next so
// that storing reuses memory already faulted in instead of growing new.
struct StoreScratch {
  std::vector<uint8_t> record;
  CompressedFrames frames;
  std::vector<uint32_t> raw_ends;
};

// Takes the text out of `doc`, cuts it into frames and compresses them, and
// serialises the record, all into `scratch`. The view borrows `scratch` and
// the key of `doc`. Serialize when the record or a frame cannot be made.
Result<StoredDocumentView> store_document(PreparedDocument& doc, FrameCompressor& compressor, StoreScratch& scratch);

// An owned stored document: the record and the compressed frames in one
// allocation of their exact size, the frame ends in another.
class StoredDocument {
 public:
  StoredDocument() = default;
  explicit StoredDocument(const StoredDocumentView& stored);
  // A document that could not be stored: the failure goes to the write,
  // which reports it where it would have met it.
  StoredDocument(std::string key, Status failure);

  StoredDocumentView view() const;
  const Status& failure() const { return failure_; }

 private:
  std::string key_;
  uint64_t content_hash_ = 0;
  uint16_t grapheme_count_ = 0;
  size_t record_size_ = 0;
  size_t compressed_size_ = 0;
  size_t frame_count_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;   // record, then compressed frames
  std::unique_ptr<uint32_t[]> ends_;   // compressed ends, then raw ends
  Status failure_;
};

}  // namespace sorvane::archive
