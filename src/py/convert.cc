#include "py/convert.h"

#include "py/errors.h"

namespace sorvane::py {
namespace {

// Whether the str `o` is all ASCII. The limited API cannot read the flag that
// CPython keeps for it, but str.isascii only tests that flag; calling str's
// own method keeps a subclass from changing the answer. False with the error
// set on failure.
bool is_ascii(PyObject* o, bool* out) {
  // str's own method, fetched once: types live once per process here.
  static PyObject* isascii = nullptr;
  if (isascii == nullptr) {
    isascii = PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyUnicode_Type), "isascii");
    if (isascii == nullptr) return false;
  }
  PyObject* result = PyObject_CallFunctionObjArgs(isascii, o, nullptr);
  if (result == nullptr) return false;
  *out = result == Py_True;
  Py_DECREF(result);
  return true;
}

// The attribute `name` of `o` as UTF-8 text; empty on failure (cleared).
std::string attr_text(PyObject* o, const char* name) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(o, name));
  CallText text;
  if (!value || !PyUnicode_Check(value.get()) || !to_text(value.get(), &text)) {
    PyErr_Clear();
    return {};
  }
  return text.str();
}

std::string type_qualname(PyObject* value) {
  return attr_text(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__qualname__");
}

// "TypeName: text, caused by OtherName: text..."
std::string display_chain(PyObject* exc) {
  std::string out;
  int depth = 0;
  for (PyRef e = PyRef::borrow(exc); e && depth < 32; ++depth) {
    if (depth > 0) out += ", caused by ";
    out += attr_text(reinterpret_cast<PyObject*>(Py_TYPE(e.get())), "__name__");
    out += ": ";
    PyRef text = PyRef::steal(PyObject_Str(e.get()));
    CallText utf8;
    if (text && to_text(text.get(), &utf8)) out += utf8.view();
    PyErr_Clear();
    e = PyRef::steal(PyException_GetCause(e.get()));
  }
  return out;
}

}  // namespace

bool fail_not_instance(PyObject* value, const char* expected) {
  if (value == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
  } else {
    std::string name = type_qualname(value);
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", name.c_str(), expected);
  }
  return false;
}

bool to_text(PyObject* o, CallText* out) {
  if (!PyUnicode_Check(o)) return fail_not_instance(o, "str");
  bool ascii = false;
  if (!is_ascii(o, &ascii)) return false;
  Py_ssize_t size = 0;
  const char* text = nullptr;
  if (ascii) {
    // An ASCII str's UTF-8 form is its own data: nothing is cached.
    out->encoded_ = PyRef();
    text = PyUnicode_AsUTF8AndSize(o, &size);
    if (text == nullptr) return false;
  } else {
    out->encoded_ = PyRef::steal(PyUnicode_AsUTF8String(o));
    char* bytes = nullptr;
    if (!out->encoded_ || PyBytes_AsStringAndSize(out->encoded_.get(), &bytes, &size) < 0) return false;
    text = bytes;
  }
  out->view_ = std::string_view(text, static_cast<size_t>(size));
  return true;
}

bool to_strict_bool(PyObject* o, bool* out) {
  if (o == Py_True || o == Py_False) {
    *out = o == Py_True;
    return true;
  }
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
  std::string name = attr_text(type, "__name__");
  if (attr_text(type, "__module__") == "numpy" && (name == "bool_" || name == "bool")) {
    PyRef method = PyRef::steal(PyObject_GetAttrString(type, "__bool__"));
    if (!method) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion",
                   name.c_str());
      return false;
    }
    PyRef result = PyRef::steal(PyObject_CallFunctionObjArgs(method.get(), o, nullptr));
    if (!result) return false;
    if (result.get() != Py_True && result.get() != Py_False) return fail_not_instance(result.get(), "bool");
    *out = result.get() == Py_True;
    return true;
  }
  return fail_not_instance(o, "bool");
}

bool to_int64(PyObject* o, int64_t* out) {
  PyRef index = PyRef::steal(PyNumber_Index(o));
  if (!index) return false;
  long long value = PyLong_AsLongLong(index.get());
  if (value == -1 && PyErr_Occurred()) return false;
  *out = value;
  return true;
}

bool to_text_list(PyObject* o, std::vector<std::string>* out) {
  if (PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, "a str cannot be taken as a list of texts");
    return false;
  }
  if (!PySequence_Check(o)) return fail_not_instance(o, "Sequence");
  Py_ssize_t n = PySequence_Size(o);
  if (n < 0) return false;
  out->clear();
  out->reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyRef item = PyRef::steal(PySequence_GetItem(o, i));
    if (!item) return false;
    CallText text;
    if (!to_text(item.get(), &text)) return false;
    out->emplace_back(text.view());
  }
  return true;
}

VariantFailure variant_failed(const char* union_name, const char* variant) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  PyRef cause = PyRef::steal(value);
  PyRef error = PyRef::steal(PyObject_CallFunction(PyExc_TypeError, "s",
      ("failed to extract field " + std::string(union_name) + "::" + variant + ".0").c_str()));
  if (error && cause) PyException_SetCause(error.get(), cause.release());
  PyErr_Clear();
  return VariantFailure{variant, std::move(error)};
}

bool fail_union(const char* union_name, std::initializer_list<const VariantFailure*> failures) {
  std::string names;
  for (const VariantFailure* f : failures) {
    if (!names.empty()) names += " | ";
    names += f->name;
  }
  std::string message = "failed to extract enum " + std::string(union_name) + " ('" + names + "')";
  for (const VariantFailure* f : failures) {
    message += "\n- variant " + std::string(f->name) + " (" + f->name + "): ";
    if (f->error) message += display_chain(f->error.get());
  }
  raise(PyExc_TypeError, message);
  return false;
}

}  // namespace sorvane::py
