/*
 * Checks dict and class-instance arguments, borrowing them rather than taking references. Also
 * supplies a snapshot of a dict's items and a type's name for use in error messages.
 */
#include "py/object_args.h"

#include "py/convert.h"
#include "py/py_ref.h"

namespace sorvane::py {

bool to_dict(PyObject* o, PyObject** out) {
  if (!PyDict_Check(o)) return fail_not_instance(o, "dict");
  *out = o;
  return true;
}

bool to_instance(PyObject* o, PyTypeObject* type, const char* type_name, PyObject** out) {
  // A null type returns false without setting any error here.
  if (type == nullptr) return false;
  if (!PyObject_TypeCheck(o, type)) return fail_not_instance(o, type_name);
  *out = o;
  return true;
}

PyObject* dict_items_snapshot(PyObject* dict) { return PyDict_Items(dict); }

std::string type_name_of(PyObject* value) {
  // The type is held too: reading its name may run Python code.
  PyRef type = PyRef::borrow(reinterpret_cast<PyObject*>(Py_TYPE(value)));
  PyRef name = PyRef::steal(PyObject_GetAttrString(type.get(), "__name__"));
  PyRef utf8 = name && PyUnicode_Check(name.get()) ? PyRef::steal(PyUnicode_AsUTF8String(name.get())) : PyRef();
  if (!utf8) {
    // Any failure, including a __name__ that is not a str, is cleared and answered with "?", so
    // building a message never raises by itself.
    PyErr_Clear();
    return "?";
  }
  return std::string(PyBytes_AsString(utf8.get()), static_cast<size_t>(PyBytes_Size(utf8.get())));
}

}  // namespace sorvane::py
