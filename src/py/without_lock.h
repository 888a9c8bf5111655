// Runs document work with the interpreter lock released. Nothing may unwind
// while the lock is released, so whatever the work throws is caught and
// thrown again once the lock is back, for the entry's guard to raise.
#pragma once

#include <Python.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorvane::py {

template <class Fn>
std::invoke_result_t<Fn&> without_lock(Fn&& work) {
  std::optional<std::invoke_result_t<Fn&>> result;
  std::exception_ptr failure;
  Py_BEGIN_ALLOW_THREADS
  try {
    result.emplace(work());
  } catch (...) {
    failure = std::current_exception();
  }
  Py_END_ALLOW_THREADS
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace sorvane::py
