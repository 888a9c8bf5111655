// The gate of the fault seam, called by the platform sources before each
// file operation (not a public header: tests use platform/fault.h).
#pragma once

#include <atomic>

#include "common/status.h"
#include "platform/fault.h"

namespace sorvane::platform::detail {

// Set while a FaultPlan is installed.
inline std::atomic<bool> fault_plan_armed{false};

Status pass_fault_gate_armed(const FileOpRecord& record);

// Ok to go on, or the injected failure. May end the process (stop_at).
inline Status pass_fault_gate(FileOp op, std::string_view path, uint64_t offset = 0,
                              std::span<const uint8_t> bytes = {}, std::string_view target = {},
                              uint64_t size = 0) {
  if (!fault_plan_armed.load(std::memory_order_relaxed)) return Status();
  FileOpRecord record;
  record.op = op;
  record.path = path;
  record.target = target;
  record.offset = offset;
  record.bytes = bytes;
  record.size = bytes.empty() ? size : bytes.size();
  return pass_fault_gate_armed(record);
}

}  // namespace sorvane::platform::detail
