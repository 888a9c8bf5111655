// A thread beside the builder's caller that turns each added document into
// its stored form (compaction, content hash, record bytes, compressed frames),
// so that parsing the next page overlaps storing this one. Documents are
// stored in the order they were handed over, each into the slot handed over
// with it; at most a bounded weight of them waits, so memory stays near the
// stored bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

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

  // Hands over a parsed document to be prepared and stored into `slot`, which
  // must stay in place until drain(). An exception that ended the storing of
  // an earlier document (a broken invariant, memory exhausted) is thrown here.
  void submit(std::string key, dom::DomDocument doc, StoredDocument& slot);

  // Waits until every document handed over is stored; throws as submit does.
  void drain() { worker_.drain(); }

 private:
  DocumentStorer storer_;  // used by the worker's tasks alone
  SerialWorker worker_;    // last: stops before the storer goes
};

}  // namespace sorvane::archive
