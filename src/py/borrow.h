// The borrow flag of the two mutable classes (ArchiveBuilder, ArchiveIter):
// a counter that is 0 when free, n > 0 while n shared accesses are open and
// -1 while an exclusive one is. It guards against a call that reaches the
// same object again (through Python code it runs) before the first call
// has ended. Only touched with the interpreter lock held.
#pragma once

#include <Python.h>

#include <cstdint>

namespace sorvane::py {

struct BorrowFlag {
  int64_t count = 0;
};

// One access for the length of a call, released by the destructor on every
// path. Take it after binding and before converting any parameter.
class Borrow {
 public:
  explicit Borrow(BorrowFlag& flag) : flag_(flag) {}
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  ~Borrow() {
    if (kind_ == Kind::kShared) --flag_.count;
    if (kind_ == Kind::kExclusive) flag_.count = 0;
  }

  // False, with nothing taken, while an exclusive access is open; the
  // caller raises (RuntimeError "Already mutably borrowed" as a rule).
  bool try_shared() {
    if (flag_.count < 0) return false;
    ++flag_.count;
    kind_ = Kind::kShared;
    return true;
  }
  // False with RuntimeError "Already mutably borrowed" set.
  bool shared() {
    if (try_shared()) return true;
    PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    return false;
  }
  // False with RuntimeError "Already borrowed" set unless the flag is free.
  bool exclusive() {
    if (flag_.count != 0) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      return false;
    }
    flag_.count = -1;
    kind_ = Kind::kExclusive;
    return true;
  }

 private:
  enum class Kind : uint8_t { kNone, kShared, kExclusive };
  BorrowFlag& flag_;
  Kind kind_ = Kind::kNone;
};

}  // namespace sorvane::py
