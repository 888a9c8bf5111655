#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/cpu.h"

namespace sorvane::platform {

unsigned available_processors() {
  // The affinity mask covers one processor group; a process spread over
  // several groups reports a mask of 0 there, and then every active
  // processor is available.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process_mask)));
  }
  DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active > 0 ? static_cast<unsigned>(active) : 1;
}

}  // namespace sorvane::platform
