// Telling a process from the children it forks. A forked child has a copy of
// its parent's memory but only the thread that called fork(): an object whose
// threads, locks or files belong to the process that made it must not be used
// or torn down in such a copy.
#pragma once

#include <cstdint>

namespace sorvane::platform {

class ProcessStamp {
 public:
  // Stamped with the current process.
  ProcessStamp();

  // Whether this is the process the stamp was made in, not a child forked
  // from it (or from one of its children) since. Always true on Windows,
  // which has no fork.
  bool is_current() const;

 private:
  uint64_t forks_ = 0;  // forks this process's line had seen when stamped
  int64_t process_id_ = 0;
};

}  // namespace sorvane::platform
