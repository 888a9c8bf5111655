// A thread beside the builder's caller that turns each added document into
// its stored form (compaction, content hash, record bytes, compressed frames),
// so that parsing the next page overlaps storing this one. It keeps the
// stored documents in the order they were handed over; at most a bounded
// weight of documents waits to be stored, so memory stays near the stored
// bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/doc_record.h"
#include "archive/frames.h"
#include "archive/serial_worker.h"
#include "archive/stored_document.h"
#include "dom/document.h"

namespace sorvane::archive {

// Stores prepared documents with one compressor and one set of buffers,
// reused document after document. The compressor is made at the first
// document; a failure to make it, or to store a document, goes into the
// document's stored form for the write to report.
class DocumentStorer {
 public:
  StoredDocument store(PreparedDocument doc);

 private:
  std::optional<Result<FrameCompressor>> compressor_;
  StoreScratch scratch_;
};

class StoreWorker {
 public:
  // Text and node bytes allowed to wait (a document of more still goes alone).
  static constexpr size_t kMaxWaitingBytes = size_t{32} << 20;

  explicit StoreWorker(size_t max_waiting_bytes = kMaxWaitingBytes) : worker_(max_waiting_bytes) {}

  // Hands over a parsed document to be prepared and stored after the ones
  // before it. An exception that ended the storing of an earlier document (a
  // broken invariant, memory exhausted) is thrown here.
  void add(std::string key, dom::DomDocument doc);

  // Documents handed over so far.
  size_t count() const { return stored_.size(); }

  // Waits until every document handed over is stored and gives them all, in
  // order; throws as add does.
  std::vector<std::unique_ptr<StoredDocument>> finish();

 private:
  DocumentStorer storer_;  // used by the worker's tasks alone
  // Each in place on the heap: a task fills it in while the list grows.
  std::vector<std::unique_ptr<StoredDocument>> stored_;
  SerialWorker worker_;  // last: stops before what its tasks use goes
};

}  // namespace sorvane::archive
