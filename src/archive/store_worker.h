// A thread beside the builder's caller that turns each added document into
// its stored form (compaction, content hash, record bytes, compressed frames),
// so that parsing the next page overlaps storing this one. Documents are
// stored one at a time in the order they were handed over, each into the
// slot handed over with it. At most a bounded weight of documents waits, so
// memory stays near the stored bytes. When no thread can be started, every
// document is stored on the calling thread as it is handed over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "archive/doc_record.h"
#include "archive/frames.h"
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

  explicit StoreWorker(size_t max_waiting_bytes = kMaxWaitingBytes);
  // Documents not stored yet are dropped; the thread is joined.
  ~StoreWorker();
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  // Hands over a parsed document to be prepared and stored into `slot`, which
  // must stay in place until drain(). Waits while the documents already
  // waiting weigh too much. An exception that ended the storing of an earlier
  // document (a broken invariant, memory exhausted) is thrown here.
  void submit(std::string key, dom::DomDocument doc, StoredDocument& slot);

  // Waits until every document handed over is stored; throws as submit does.
  void drain();


 private:
  struct Job {
    std::string key;
    dom::DomDocument doc;
    StoredDocument* slot = nullptr;
    size_t weight = 0;
  };

  void run();

  const size_t max_waiting_bytes_;
  void rethrow_failure(std::unique_lock<std::mutex>& lock);

  DocumentStorer storer_;  // the thread's alone while it runs
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Job> waiting_;
  size_t waiting_bytes_ = 0;
  bool storing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  bool threaded_ = false;
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace sorvane::archive
