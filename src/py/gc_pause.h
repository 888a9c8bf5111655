// Pauses the cyclic garbage collector while a large result is built.
// Building a list of many new lists and tuples otherwise starts collections
// that walk the whole, still growing, result again and again; none of what
// is built can be garbage before it is returned.
#pragma once

#include <Python.h>

namespace sorvane::py {

// Disables the collector for its lifetime and restores the state it found on
// every way out (a collector that was off stays off). Runs under the
// interpreter lock.
class GcPause {
 public:
  GcPause() : was_enabled_(PyGC_Disable() != 0) {}
  GcPause(const GcPause&) = delete;
  GcPause& operator=(const GcPause&) = delete;
  ~GcPause() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

}  // namespace sorvane::py
