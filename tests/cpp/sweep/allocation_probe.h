// Watches the test program's own operator new: records the largest single
// allocation while watching, and can make the n-th allocation from now fail
// with std::bad_alloc, to reach the paths that only run out of memory.
#pragma once

#include <cstddef>

namespace sorvane::sweep::testing {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // The largest allocation seen on this thread since construction.
  size_t largest() const;
  // The allocation after `n` more on this thread throws (n = 0: the next one).
  void fail_after(size_t n);
  void stop_failing();
};

}  // namespace sorvane::sweep::testing
