#include "py/type_support.h"

#include "py/errors.h"

namespace sorvane::py {

PyTypeObject* cached_type(PyTypeObject*& cell, PyType_Spec& type_spec) {
  if (cell == nullptr) cell = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
  return cell;
}

void set_slot(PyType_Slot* slots, int id, void* value) {
  for (PyType_Slot* s = slots; s->slot != 0; ++s) {
    if (s->slot == id) s->pfunc = value;
  }
}

PyObject* new_str(std::string_view utf8) {
  PyObject* s = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
  if (s == nullptr && PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) {
    // The program makes only valid UTF-8, so damaged bytes come from a
    // damaged archive; they are reported, never shown replaced.
    PyErr_Clear();
    return raise_internal("corrupt data in archive: a text read from it is not valid UTF-8");
  }
  return s;
}

}  // namespace sorvane::py
