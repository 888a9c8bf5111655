// The fault seam: every file operation that changes or syncs something
// (and, when asked, every open and read) passes one gate that numbers it
// and consults the installed FaultPlan. Tests use it to fail the N-th
// operation, to stop the process before it as a kill would, and to log
// every write and sync for power-loss replays. Without a plan the gate
// costs one relaxed atomic load.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform {

enum class FileOp : uint8_t {
  // Counted only with FaultPlan::count_reads.
  kOpen,  // open_read / open_read_write
  kRead,  // read_exact_at (also through FileReader)
  kMap,   // MappedFile::map / map_prefix, after the length is known
  // Always counted.
  kCreate,         // create_new, each attempt of claim_temp_beside
  kWrite,          // write_all_at / write_all
  kSync,           // File::sync
  kSyncDirectory,  // sync_directory
  kSetLength,      // File::set_length
  kRename,         // rename_replacing
  kRemove,         // remove_file
  kLock,           // try_lock_exclusive
  kSetPermissions,  // take_permissions_of (POSIX)
};

std::string_view file_op_name(FileOp op);

// One operation as the gate sees it, just before it is done.
struct FileOpRecord {
  uint64_t number = 0;  // 1 for the first operation counted after install
  FileOp op = FileOp::kWrite;
  std::string_view path;
  std::string_view target;  // kRename: the destination; else empty
  uint64_t offset = 0;      // kWrite, kRead: file offset; kSetLength, kMap: the length
  uint64_t size = 0;        // kWrite, kRead: byte count
  std::span<const uint8_t> bytes;  // kWrite: the bytes, valid during the call only
};

struct FaultPlan {
  // Operation `fail_at` returns an io_error of kind kInjected and is not
  // done (nor logged). 0: none.
  uint64_t fail_at = 0;
  // The process ends with exit code `stop_exit_code` right before operation
  // `stop_at`, without running destructors or flushing stdio. 0: none.
  uint64_t stop_at = 0;
  int stop_exit_code = 77;
  // Number, fail, stop and log opens and reads too.
  bool count_reads = false;
  // Called for every counted operation about to be done, in order, one at
  // a time. An operation the system then fails is still logged. It runs
  // under the seam's lock: it must not do file operations of this layer.
  std::function<void(const FileOpRecord&)> log = nullptr;
};

// Installs `plan` process-wide and restarts the numbering at 1; replaces a
// plan already installed. Not to be called while another thread is in a
// file operation.
void install_fault_plan(FaultPlan plan);
void remove_fault_plan();
// Operations counted since the plan was installed (those failed on purpose
// included); tells a test how many points there are to fail or stop at.
uint64_t fault_ops_counted();

// Installs a plan for one scope: `ScopedFaultPlan guard({.fail_at = 3});`
class ScopedFaultPlan {
 public:
  explicit ScopedFaultPlan(FaultPlan plan) { install_fault_plan(std::move(plan)); }
  ~ScopedFaultPlan() { remove_fault_plan(); }
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
  uint64_t ops_counted() const { return fault_ops_counted(); }
};

// A FaultPlan::log that keeps an owned copy of every record.
struct LoggedFileOp {
  uint64_t number = 0;
  FileOp op = FileOp::kWrite;
  std::string path;
  std::string target;
  uint64_t offset = 0;
  uint64_t size = 0;
  std::vector<uint8_t> bytes;
};
class FileOpLog {
 public:
  // The log function for a FaultPlan; this FileOpLog must outlive the plan.
  std::function<void(const FileOpRecord&)> sink();
  const std::vector<LoggedFileOp>& ops() const { return ops_; }

 private:
  std::vector<LoggedFileOp> ops_;
};

}  // namespace sorvane::platform
