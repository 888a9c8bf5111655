// Threads beside a builder's or appender's caller that turn each added
// document into its stored form (compaction, content hash, record bytes,
// compressed frames), so that parsing the next page overlaps storing this
// one. Documents go to two lanes in turn, each a thread with its own
// compressor, so that storing keeps up with parsing; they come back in the
// order they were handed over. At most a bounded weight of documents waits
// to be stored, so memory stays near the stored bytes.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/doc_record.h"
#include "archive/frames.h"
#include "archive/serial_worker.h"
#include "archive/stored_document.h"
#include "dom/document.h"
#include "platform/process.h"

namespace sorvane::archive {

// Stores prepared documents with one compressor (with the archive's
// dictionary, when it has one) and one set of buffers, reused document after
// document. The compressor is made at the first document; a failure to make
// it, or to store a document, goes into the document's stored form for the
// write to report.
class DocumentStorer {
 public:
  explicit DocumentStorer(std::span<const uint8_t> dictionary = {})
      : dictionary_(dictionary.begin(), dictionary.end()) {}

  StoredDocument store(PreparedDocument doc);

 private:
  std::vector<uint8_t> dictionary_;
  std::optional<Result<FrameCompressor>> compressor_;
  StoreScratch scratch_;
};

class StoreWorker {
 public:
  // Text and node bytes allowed to wait, over both lanes (a document of
  // more still goes alone).
  static constexpr size_t kMaxWaitingBytes = size_t{32} << 20;
  static constexpr size_t kLanes = 2;

  explicit StoreWorker(size_t max_waiting_bytes = kMaxWaitingBytes, std::span<const uint8_t> dictionary = {});

  // Hands over a parsed document to be prepared and stored.
  void add(std::string key, dom::DomDocument doc);

  // Documents handed over and not yet taken.
  size_t count() const { return slots_.size(); }

  // The first document not yet taken, once it is stored; nothing while it
  // is still being stored or when none is left. An exception that ended its
  // storing (a broken invariant, memory exhausted) is thrown here.
  std::unique_ptr<StoredDocument> take_if_stored();
  // The first document not yet taken, waiting until it is stored; throws as
  // take_if_stored does. Only while count() is not 0.
  std::unique_ptr<StoredDocument> take();

  // Waits until every document handed over is stored and gives them all, in
  // order; throws as take does.
  std::vector<std::unique_ptr<StoredDocument>> finish();

  // Runs `hook` on a lane before each document it stores, in every worker
  // (null: none), so that tests can hold the lanes mid-work.
  static void set_store_hook_for_testing(void (*hook)()) { store_hook_.store(hook); }
  // Waits until every document handed over is stored and each lane that was
  // given one waits for more.
  void wait_until_idle_for_testing();

 private:
  struct Slot {
    StoredDocument stored;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
  };
  struct Lane {
    Lane(size_t max_waiting_bytes, std::span<const uint8_t> dictionary)
        : storer(dictionary), worker(max_waiting_bytes) {}
    DocumentStorer storer;  // used by the lane's tasks alone
    SerialWorker worker;    // last: stops before the storer goes
  };

  std::unique_ptr<StoredDocument> take_front();

  static inline std::atomic<void (*)()> store_hook_{nullptr};

  // Each in place on the heap: a task fills it in while the list changes.
  std::deque<std::unique_ptr<Slot>> slots_;
  size_t next_lane_ = 0;
  // A task marks its slot done under the mutex and wakes a taker through the
  // condition, which outlives every task; the slot itself may go as soon as
  // it is done.
  std::mutex done_mu_;
  std::condition_variable done_changed_;
  std::array<std::unique_ptr<Lane>, kLanes> lanes_;  // last: stop before the slots go
};

// Drops a store worker only in the process that made it. A forked child has
// a copy of the worker's memory but not its threads, and the copies of their
// mutexes and conditions may be held or waited on by threads that are not
// there: joining the threads or destroying the conditions would wait for
// ever. So a child leaves its copy as it stands; it goes with the child.
struct DropInMakingProcess {
  platform::ProcessStamp made_in;
  void operator()(StoreWorker* worker) const {
    if (made_in.is_current()) delete worker;
  }
};
using OwnedStoreWorker = std::unique_ptr<StoreWorker, DropInMakingProcess>;

// A store worker for a builder or an appender.
OwnedStoreWorker make_store_worker(size_t max_waiting_bytes = StoreWorker::kMaxWaitingBytes,
                                   std::span<const uint8_t> dictionary = {});

}  // namespace sorvane::archive
