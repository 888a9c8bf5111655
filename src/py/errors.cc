/*
 * Turns failures into set Python exceptions. raise decodes a message, replacing invalid UTF-8, and
 * sets it on a type; raise_internal does the same on a BaseException subclass created on first
 * use; raise_status maps each status code to ValueError, OSError or that subclass. Each returns
 * nullptr so an entry body can return the result directly. add_processing_note adds a note to an
 * exception that is already set and leaves it set.
 */
#include "py/errors.h"

#include "py/py_ref.h"

namespace sorvane::py {

PyObject* internal_error_type() {
  // Guarded by the interpreter lock; kept for the life of the process.
  static PyObject* type = nullptr;
  // If creation fails, type stays null and a later call tries again.
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc(
        "sorvane.InternalError",
        "Raised when sorvane's own code meets a broken invariant. Like SystemExit it derives "
        "from BaseException, so it travels up the whole stack instead of being caught by "
        "handlers for Exception.",
        PyExc_BaseException, nullptr);
  }
  return type;
}

PyObject* raise(PyObject* type, std::string_view message) {
  // If decoding fails, the decode error is what stays set, and nullptr is still returned.
  PyRef text = PyRef::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

PyObject* raise_internal(std::string_view message) {
  PyObject* type = internal_error_type();
  if (type == nullptr) return nullptr;  // creating it failed; that error stays set
  return raise(type, message);
}

PyObject* raise_status(const Status& status) {
  switch (status.code()) {
    case Code::kInvalid:
    case Code::kCapacity:
      return raise(PyExc_ValueError, status.message());
    case Code::kCorrupt:
    case Code::kIo:
      return raise(PyExc_OSError, status.message());
    // A kOk status reaching here is treated as a broken invariant, the same as kInternal.
    case Code::kOk:
    case Code::kInternal:
      break;
  }
  return raise_internal(status.message());
}

void add_processing_note(const char* param) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return;
  // Normalising makes value an exception instance, so add_note can be called on it.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    PyRef note = PyRef::steal(PyUnicode_FromFormat("while processing '%s'", param));
    PyRef result;
    if (note) result = PyRef::steal(PyObject_CallMethod(value, "add_note", "O", note.get()));
    // A failed note, for example where there is no add_note, is cleared so that the original
    // exception is restored unchanged.
    if (!result) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

}  // namespace sorvane::py
