/*
 * Places a call's arguments into the slots of a Signature, for both the fast-call layout
 * (positional values followed by keyword values named in a tuple) and the tuple-plus-dict layout
 * of __new__. Both entry points null every slot, reject surplus positional arguments, copy the
 * positional ones in order, place each keyword by name, and end by checking the required slots.
 * Values are only placed as borrowed references, never inspected, and every error is a TypeError
 * in CPython's wording.
 */
#include "py/args.h"

#include <string>

namespace sorvane::py {
namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
std::string quoted_list(const Signature& sig, const bool* missing) {
  // If b and c of a, b, c are missing, total is 2 and the result is "'b' and 'c'"; if all three
  // are missing, it is "'a', 'b', and 'c'".
  std::string out;
  int total = 0;
  for (int i = 0; i < sig.required; ++i) total += missing[i];
  int seen = 0;
  for (int i = 0; i < sig.required; ++i) {
    if (!missing[i]) continue;
    if (seen > 0) out += total == 2 ? " and " : (seen == total - 1 ? ", and " : ", ");
    out += '\'';
    out += sig.names[i];
    out += '\'';
    ++seen;
  }
  return out;
}

bool too_many_positional(const Signature& sig, Py_ssize_t given) {
  const char* verb = given == 1 ? "was" : "were";
  // With no optional positional parameter, the message names one count; otherwise it names a
  // range, as in "Archive.scan_count() takes from 1 to 2 positional arguments but 3 were given".
  if (sig.required == sig.positional) {
    PyErr_Format(PyExc_TypeError, "%s takes %d positional arguments but %zd %s given", sig.display,
                 sig.positional, given, verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s takes from %d to %d positional arguments but %zd %s given",
                 sig.display, sig.required, sig.positional, given, verb);
  }
  return false;
}

// Binds one keyword argument; false with TypeError set.
bool bind_keyword(const Signature& sig, PyObject* name, PyObject* value, Py_ssize_t nargs, PyObject** out) {
  for (int i = 0; i < sig.count; ++i) {
    if (PyUnicode_CompareWithASCIIString(name, sig.names[i]) != 0) continue;
    // Keyword-only slots, at or past positional, can never clash, because nargs never exceeds
    // positional once binding gets here.
    if (i < sig.positional && i < nargs) {
      PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%U'", sig.display, name);
      return false;
    }
    out[i] = value;
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", sig.display, name);
  return false;
}

bool check_required(const Signature& sig, PyObject** out) {
  bool missing[16] = {};
  int count = 0;
  for (int i = 0; i < sig.required; ++i) {
    if (out[i] == nullptr) {
      missing[i] = true;
      ++count;
    }
  }
  if (count == 0) return true;
  std::string names = quoted_list(sig, missing);
  PyErr_Format(PyExc_TypeError, "%s missing %d required positional %s: %s", sig.display, count,
               count == 1 ? "argument" : "arguments", names.c_str());
  return false;
}

}  // namespace

bool bind_fast(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
               PyObject** out) {
  // Nulling every slot first is what lets check_required tell an absent argument from a given one.
  for (int i = 0; i < sig.count; ++i) out[i] = nullptr;
  // Checked before copying, so no positional value is ever written past the slots.
  if (nargs > sig.positional) return too_many_positional(sig, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
  Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    // Keyword values follow the positional ones in args, so the k-th name pairs with args[nargs +
    // k].
    if (!bind_keyword(sig, PyTuple_GetItem(kwnames, k), args[nargs + k], nargs, out)) return false;
  }
  return check_required(sig, out);
}

bool bind_tuple(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) {
  for (int i = 0; i < sig.count; ++i) out[i] = nullptr;
  Py_ssize_t nargs = PyTuple_Size(args);
  if (nargs > sig.positional) return too_many_positional(sig, nargs);
  // PyTuple_GetItem returns a borrowed reference, which matches what the slots hold.
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = PyTuple_GetItem(args, i);
  if (kwargs != nullptr) {
    PyObject *name, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &name, &value)) {
      if (!bind_keyword(sig, name, value, nargs, out)) return false;
    }
  }
  return check_required(sig, out);
}

}  // namespace sorvane::py
