/*
 * Converts a path-like argument into two byte strings: the native form passed to the platform and
 * a UTF-8 form for display. os.fspath runs first. Only a str result is accepted, and a str that
 * holds NUL is refused before it is encoded.
 */
#include "py/path_arg.h"

#include "py/convert.h"
#include "py/py_ref.h"

namespace sorvane::py {
namespace {

bool bytes_of(PyObject* bytes, std::string* out) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return false;
  out->assign(data, static_cast<size_t>(size));
  return true;
}

}  // namespace

bool to_path(PyObject* o, PathArg* out) {
  PyRef path = PyRef::steal(PyOS_FSPath(o));
  if (!path) return false;
  if (!PyUnicode_Check(path.get())) return fail_not_instance(path.get(), "str");
  Py_ssize_t length = PyUnicode_GetLength(path.get());
  if (length < 0) return false;
  // Searches forward over the whole string for U+0000. A result of -2 means an error is set, and
  // -1 means no NUL was found.
  Py_ssize_t nul = PyUnicode_FindChar(path.get(), 0, 0, length, 1);
  if (nul == -2) return false;
  if (nul >= 0) {
    PyErr_SetString(PyExc_ValueError, "embedded null character in path");
    return false;
  }
#ifdef _WIN32
  // The platform layer takes UTF-8 and widens it to UTF-16.
  PyRef native = PyRef::steal(PyUnicode_AsUTF8String(path.get()));
#else
  PyRef native = PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
#endif
  if (!native || !bytes_of(native.get(), &out->native)) return false;
  // Decoding the native bytes with "replace" turns undecodable sequences, such as bytes escaped by
  // the file-system encoding, into U+FFFD for display.
  PyRef shown = PyRef::steal(PyUnicode_DecodeUTF8(out->native.data(), static_cast<Py_ssize_t>(out->native.size()),
                                                  "replace"));
  PyRef shown_utf8 = shown ? PyRef::steal(PyUnicode_AsUTF8String(shown.get())) : PyRef();
  return shown_utf8 && bytes_of(shown_utf8.get(), &out->display);
}

}  // namespace sorvane::py
