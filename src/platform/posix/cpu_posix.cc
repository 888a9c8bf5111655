#if defined(__linux__)
#include <sched.h>
#endif
#include <unistd.h>

#include <cerrno>

#include "platform/cpu.h"

namespace sorvane::platform {
namespace {

#if defined(__linux__)
// The CPUs in this process's affinity. The kernel refuses a set smaller than
// its own (EINVAL), so the set doubles from 1024 CPUs until it fits.
unsigned affinity_count() {
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    int rc = ::sched_getaffinity(0, bytes, set);
    int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return static_cast<unsigned>(count);
    if (errno != EINVAL) return 0;
  }
  return 0;
}
#endif

}  // namespace

unsigned available_processors() {
#if defined(__linux__)
  if (unsigned n = affinity_count(); n > 0) return n;
#endif
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace sorvane::platform
