// run_sweep: one query over every document of an opened archive, on worker
// threads of this call. Workers claim documents one at a time from a shared
// counter, open each one themselves and keep their own rows; after every
// worker has ended the rows are merged into archive order. Nothing here
// touches Python: the caller releases the interpreter lock around the call.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_document.h"
#include "archive/mapped_archive.h"
#include "common/result.h"
#include "sweep/table_inputs.h"
#include "unicode/utf8.h"

namespace sorvane::sweep {

struct SweepOptions {
  // The most workers to start; 0 asks the platform (1 when it cannot tell).
  unsigned processors = 0;
  // How messages show a document's key; plain quotes when not given.
  KeyQuoter quote_key = nullptr;
  // Counts workers as they end, so tests can see that every one ended.
  std::atomic<uint32_t>* ended_workers_for_testing = nullptr;
};

// One kept document: its key (empty for a sweep that keeps none) and what
// the query found in it.
template <class Payload>
struct SweepEntry {
  std::string key;
  Payload payload;
};

// min(max(doc_count, 1), processors): never more workers than documents,
// but one even for an empty archive. `processors` 0 asks the platform.
unsigned sweep_worker_count(uint64_t doc_count, unsigned processors);

// How one worker ended.
enum class WorkerEnd : uint8_t { kRows, kError, kDied };

// The sweep's outcome from how its workers ended, in spawn order: nothing
// when all returned rows; else which worker's error stands, or the internal
// error of a dead worker ("archive sweep worker panicked: ...", or "a scoped
// thread panicked" when a worker before the dead one returned an error).
struct SweepVerdict {
  bool rows = true;
  size_t error_worker = 0;       // whose error stands, when !rows and !died
  std::optional<Status> died;    // the internal error, when a worker died
};
SweepVerdict judge_workers(std::span<const WorkerEnd> ends);

inline constexpr std::string_view kWorkerPanickedPrefix = "archive sweep worker panicked: ";

// A worker's failure, written to the standard error stream as it dies.
void report_dead_worker(std::string_view what) noexcept;
// "failed to spawn thread: {system text}", an internal error.
Status spawn_failed_error(const std::system_error& e);

namespace detail {

template <class Payload>
struct SweepRow {
  std::string key;
  uint64_t doc_index;
  Payload payload;
};

template <class Payload>
struct WorkerOutcome {
  WorkerEnd end = WorkerEnd::kDied;  // until the worker says otherwise
  std::vector<SweepRow<Payload>> rows;
  Status error;
};

struct SweepShared {
  const archive::ArchiveRef& archive;
  uint64_t doc_count;
  std::atomic<uint64_t> next{0};
};

// The body of one worker. No exception leaves it: whatever the query throws
// ends this worker as dead, which the caller reports after the join.
template <class Payload, class Query>
void sweep_worker(SweepShared& shared, bool keep_keys, const Query& query, const SweepOptions& options,
                  WorkerOutcome<Payload>& out) noexcept {
  try {
    for (;;) {
      // Only the uniqueness of each claim matters, so no ordering is needed.
      uint64_t i = shared.next.fetch_add(1, std::memory_order_relaxed);
      if (i >= shared.doc_count) break;
      Result<archive::ArchiveDocument> doc = archive::open_document(shared.archive, i);
      if (!doc.ok()) {
        out.error = std::move(doc).take_error();
        out.end = WorkerEnd::kError;
        out.rows.clear();
        break;
      }
      Result<std::optional<Payload>> found = query(doc.value());
      if (!found.ok()) {
        out.error = std::move(found).take_error();
        out.end = WorkerEnd::kError;
        out.rows.clear();
        break;
      }
      if (!found.value()) continue;
      std::string key;
      if (keep_keys) {
        std::string_view stored = archive::document_key(doc.value());
        if (!unicode::is_valid_utf8(stored)) {
          out.error = invalid_utf8_error(options.quote_key, stored, "key");
          out.end = WorkerEnd::kError;
          out.rows.clear();
          break;
        }
        key.assign(stored);
      }
      out.rows.push_back({std::move(key), i, std::move(*found.value())});
    }
    if (out.end != WorkerEnd::kError) out.end = WorkerEnd::kRows;
  } catch (const std::exception& e) {
    report_dead_worker(e.what());
    out.end = WorkerEnd::kDied;
  } catch (...) {
    report_dead_worker("an exception of unknown type");
    out.end = WorkerEnd::kDied;
  }
  if (options.ended_workers_for_testing != nullptr) options.ended_workers_for_testing->fetch_add(1);
}

template <class Payload>
std::vector<SweepEntry<Payload>> merge_rows(std::vector<WorkerOutcome<Payload>>& outcomes) {
  size_t total = 0;
  for (const WorkerOutcome<Payload>& o : outcomes) total += o.rows.size();
  std::vector<SweepRow<Payload>> all;
  all.reserve(total);
  for (WorkerOutcome<Payload>& o : outcomes) {
    std::move(o.rows.begin(), o.rows.end(), std::back_inserter(all));
    o.rows = {};
  }
  // Indices are unique across workers, so any sort gives the one order.
  std::sort(all.begin(), all.end(), [](const SweepRow<Payload>& a, const SweepRow<Payload>& b) {
    return a.doc_index < b.doc_index;
  });
  std::vector<SweepEntry<Payload>> entries;
  entries.reserve(total);
  for (SweepRow<Payload>& row : all) entries.push_back({std::move(row.key), std::move(row.payload)});
  return entries;
}

}  // namespace detail

// Runs `query` over every document of `archive` and returns, in archive
// order, one entry per document for which it found something. `query` is
// called as `Result<std::optional<Payload>> query(const ArchiveDocument&)`
// from several threads at once, so it may only read what it shares; nothing
// means the document keeps no row. Keys are copied, and checked as UTF-8,
// only for kept rows and only with `keep_keys`.
//
// Every worker has ended before this returns. A document that fails to open,
// or a query error, ends only its worker; the others sweep on and their rows
// are dropped. The error reported is that of the first worker in spawn order
// that failed. A worker whose query throws dies; the sweep then fails with an
// internal error (see judge_workers), the exception's text going to the
// standard error stream.
template <class Payload, class Query>
Result<std::vector<SweepEntry<Payload>>> run_sweep(const archive::ArchiveRef& archive, bool keep_keys,
                                                   const Query& query, const SweepOptions& options = {}) {
  detail::SweepShared shared{archive, archive->doc_count()};
  unsigned n = sweep_worker_count(shared.doc_count, options.processors);
  std::vector<detail::WorkerOutcome<Payload>> outcomes(n);
  std::optional<Status> spawn_failure;
  {
    std::vector<std::thread> workers;
    workers.reserve(n);  // so that starting a worker never moves the others
    for (unsigned w = 0; w < n; ++w) {
      detail::WorkerOutcome<Payload>& out = outcomes[w];
      try {
        workers.emplace_back([&shared, keep_keys, &query, &options, &out] {
          detail::sweep_worker<Payload>(shared, keep_keys, query, options, out);
        });
      } catch (const std::system_error& e) {
        spawn_failure = spawn_failed_error(e);
        break;
      }
    }
    for (std::thread& t : workers) t.join();
  }
  if (spawn_failure) return std::move(*spawn_failure);

  std::vector<WorkerEnd> ends;
  ends.reserve(n);
  for (const detail::WorkerOutcome<Payload>& o : outcomes) ends.push_back(o.end);
  SweepVerdict verdict = judge_workers(ends);
  if (verdict.died) return std::move(*verdict.died);
  if (!verdict.rows) return std::move(outcomes[verdict.error_worker].error);
  return detail::merge_rows(outcomes);
}

}  // namespace sorvane::sweep
