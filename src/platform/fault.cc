/*
 * Runs a process-wide fault plan that numbers file operations one by one under a single mutex. The
 * operation whose number matches fail_at gets an injected I/O error, the one matching stop_at ends
 * the process, and the others may be logged. The armed flag is set and cleared under the same
 * lock, and the gate rechecks it there. FileOpLog collects the logged records into owned copies.
 */
#include "platform/fault.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/fault_gate.h"
#include "platform/io_error.h"

namespace sorvane::platform {
namespace {

// These operations are counted only when the plan sets count_reads; all others are always counted.
bool counted_only_when_asked(FileOp op) {
  return op == FileOp::kOpen || op == FileOp::kRead || op == FileOp::kMap;
}

// The installed plan and its count, behind one mutex: operations are
// numbered, failed, stopped and logged one at a time.
struct FaultState {
  std::mutex mutex;
  FaultPlan plan;
  uint64_t counted = 0;
};

FaultState& fault_state() {
  static FaultState state;
  return state;
}

}  // namespace

std::string_view file_op_name(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return "open";
    case FileOp::kRead: return "read";
    case FileOp::kMap: return "map";
    case FileOp::kCreate: return "create";
    case FileOp::kWrite: return "write";
    case FileOp::kSync: return "sync";
    case FileOp::kSyncDirectory: return "sync directory";
    case FileOp::kSetLength: return "set length";
    case FileOp::kRename: return "rename";
    case FileOp::kRemove: return "remove";
    case FileOp::kLock: return "lock";
    case FileOp::kSetPermissions: return "set permissions";
  }
  return "unknown";
}

void install_fault_plan(FaultPlan plan) {
  FaultState& state = fault_state();
  std::lock_guard lock(state.mutex);
  state.plan = std::move(plan);
  // The count restarts with each plan, so fail_at and stop_at count from the install.
  state.counted = 0;
  detail::fault_plan_armed.store(true, std::memory_order_relaxed);
}

void remove_fault_plan() {
  FaultState& state = fault_state();
  std::lock_guard lock(state.mutex);
  detail::fault_plan_armed.store(false, std::memory_order_relaxed);
  state.plan = FaultPlan{};
}

uint64_t fault_ops_counted() {
  FaultState& state = fault_state();
  std::lock_guard lock(state.mutex);
  return state.counted;
}

std::function<void(const FileOpRecord&)> FileOpLog::sink() {
  // The lambda captures this, so the FileOpLog must outlive any use of the sink.
  return [this](const FileOpRecord& r) {
    ops_.push_back(LoggedFileOp{r.number, r.op, std::string(r.path), std::string(r.target), r.offset, r.size,
                                std::vector<uint8_t>(r.bytes.begin(), r.bytes.end())});
  };
}

namespace detail {

Status pass_fault_gate_armed(const FileOpRecord& record) {
  FaultState& state = fault_state();
  std::lock_guard lock(state.mutex);
  // The plan may have been removed between the armed check and the lock.
  if (!fault_plan_armed.load(std::memory_order_relaxed)) return Status();
  const FaultPlan& plan = state.plan;
  if (counted_only_when_asked(record.op) && !plan.count_reads) return Status();
  // Numbers start at 1. When stop_at equals fail_at, the process exits before the failure could be
  // returned.
  uint64_t number = ++state.counted;
  // std::_Exit ends the process without running destructors or atexit handlers.
  if (number == plan.stop_at) std::_Exit(plan.stop_exit_code);
  if (number == plan.fail_at) {
    return io_error(IoErrorKind::kInjected, "injected failure of file operation " + std::to_string(number) + " (" +
                                                std::string(file_op_name(record.op)) + ")");
  }
  // A failed operation is not logged. The log receives a copy with its number filled in.
  if (plan.log) {
    FileOpRecord numbered = record;
    numbered.number = number;
    plan.log(numbered);
  }
  return Status();
}

}  // namespace detail
}  // namespace sorvane::platform
