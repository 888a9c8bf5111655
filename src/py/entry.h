// Helpers for the entry functions that CPython calls: method-table casts and
// the guard around each body.
#pragma once

#include <Python.h>

#include "py/args.h"
#include "py/errors.h"

namespace sorvane::py {

// A fast-call-with-keywords function as a method-table entry.
inline PyCFunction as_method(FastCallKeywords fn) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

inline constexpr int kFastCallFlags = METH_FASTCALL | METH_KEYWORDS;

// Runs a body returning a new reference (or null with the error set).
template <class Fn>
PyObject* entry(Fn&& body) noexcept {
  return guarded(static_cast<PyObject*>(nullptr), std::forward<Fn>(body));
}

}  // namespace sorvane::py
