// Raising Python exceptions from the module, and the guard that keeps C++
// exceptions from ever unwinding into CPython.
#pragma once

#include <Python.h>

#include <new>
#include <string>
#include <string_view>

#include "common/invariant.h"
#include "common/status.h"

namespace sorvane::py {

// The internal-error exception: derived from BaseException, raised when the
// program's own code meets a broken invariant. Created once per process.
PyObject* internal_error_type();

// Each sets the exception and returns nullptr, so bodies can `return raise_...`.
PyObject* raise(PyObject* type, std::string_view message);
PyObject* raise_internal(std::string_view message);
// A capacity error or invalid value becomes ValueError, I/O and format errors
// OSError, a broken invariant the internal-error exception.
PyObject* raise_status(const Status& status);

// Adds the note "while processing '{param}'" to the current exception. A
// CPython without add_note keeps the exception as it is.
void add_processing_note(const char* param);

// Runs an entry body, turning any escaping C++ exception into a Python one.
// `failure` is what the slot returns on error (nullptr, -1).
template <class Fn, class R = decltype(std::declval<Fn>()())>
R guarded(R failure, Fn&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const InvariantError& e) {
    raise_internal(e.what());
  } catch (const std::exception& e) {
    raise_internal(e.what());
  } catch (...) {
    raise_internal("unknown internal failure");
  }
  return failure;
}

}  // namespace sorvane::py
