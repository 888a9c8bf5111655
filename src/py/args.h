// Binding of positional and keyword arguments to parameters, with CPython's
// own wording for the errors. Binding never looks at the values; the bodies
// convert them (convert.h).
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>

namespace sorvane::py {

// Parameters: the first `positional` may be given by position or keyword, the
// rest only by keyword; the first `required` positional ones are required.
struct Signature {
  const char* display;  // "Archive.get()", "append()"
  const char* const* names;
  int count;
  int positional;
  int required;
};

// Bound arguments: borrowed references, null for an absent optional parameter.
template <size_t N>
using Bound = std::array<PyObject*, N>;

// The fast-call convention: `args` holds the positional arguments and then the
// values of `kwnames`. False with TypeError set on a binding error.
bool bind_fast(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
               PyObject** out);
// The __new__ convention: an argument tuple and a keyword dict (or null).
bool bind_tuple(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);

// The signature of CPython's fast call with keywords, declared here because
// the stable ABI exposes the flag but not the typedef before 3.13.
using FastCallKeywords = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

}  // namespace sorvane::py
