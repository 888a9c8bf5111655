#include "sweep/sweep_engine.h"

#include <cstdio>

#include "platform/cpu.h"

namespace sorvane::sweep {
namespace {

// Stands for whatever the dead worker met: its own message went to the
// standard error stream, so the exception text is always the same.
constexpr std::string_view kDeadWorkerPlaceholder = "a worker failed (its message was written to standard error)";
constexpr std::string_view kScopedThreadPanicked = "a scoped thread panicked";

}  // namespace

unsigned sweep_worker_count(uint64_t doc_count, unsigned processors) {
  uint64_t p = processors != 0 ? processors : platform::available_processors();
  if (p == 0) p = 1;
  return static_cast<unsigned>(std::min(std::max<uint64_t>(doc_count, 1), p));
}

SweepVerdict judge_workers(std::span<const WorkerEnd> ends) {
  SweepVerdict verdict;
  for (size_t w = 0; w < ends.size(); ++w) {
    if (ends[w] == WorkerEnd::kRows) continue;
    verdict.rows = false;
    if (ends[w] == WorkerEnd::kDied) {
      verdict.died = Status(Code::kInternal, std::string(kWorkerPanickedPrefix) + std::string(kDeadWorkerPlaceholder));
      return verdict;
    }
    // This worker's error stands unless a later one died.
    verdict.error_worker = w;
    for (size_t later = w + 1; later < ends.size(); ++later) {
      if (ends[later] == WorkerEnd::kDied) {
        verdict.died = Status(Code::kInternal, std::string(kScopedThreadPanicked));
        break;
      }
    }
    return verdict;
  }
  return verdict;
}

void report_dead_worker(std::string_view what) noexcept {
  std::fprintf(stderr, "sorvane: archive sweep worker died: %.*s\n", static_cast<int>(what.size()), what.data());
}

Status spawn_failed_error(const std::system_error& e) {
  return Status(Code::kInternal, "failed to spawn thread: " + e.code().message());
}

}  // namespace sorvane::sweep
