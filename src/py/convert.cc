#include "py/convert.h"

#include <algorithm>
#include <utility>

#include "py/errors.h"
#include "unicode/utf8_from_code_points.h"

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

namespace {

// Code points copied out of a str per step: four megabytes of UCS-4 scratch,
// which takes a page of a million characters in one step. A str longer than a
// step is copied out piece by piece (each piece a new str, and the UTF-8
// copied once more to join it), which makes its parse a sixth slower.
constexpr Py_ssize_t kTranscodeStep = Py_ssize_t{1} << 20;

// A str with a code point that has no UTF-8 form (a lone surrogate):
// CPython's own encoder raises its UnicodeEncodeError, so the message is the
// one users know.
bool raise_encode_error(PyObject* o) {
  PyRef encoded = PyRef::steal(PyUnicode_AsUTF8String(o));
  if (encoded) PyErr_SetString(PyExc_SystemError, "a str without a UTF-8 form was encoded");
  return false;
}

// The scratch a thread keeps between calls: the largest given back, at most
// one step. Thread-local, so that threads (and interpreters, each on threads
// of its own) never share it.
struct CachedScratch {
  std::unique_ptr<uint32_t[]> units;
  size_t capacity = 0;
};
thread_local CachedScratch cached_scratch;

}  // namespace

uint32_t* UnitScratch::take(size_t count) {
  if (capacity_ >= count) return units_.get();
  if (cached_scratch.capacity >= count) {
    units_ = std::move(cached_scratch.units);
    capacity_ = std::exchange(cached_scratch.capacity, 0);
  } else {
    units_ = std::make_unique_for_overwrite<uint32_t[]>(count);
    capacity_ = count;
  }
  return units_.get();
}

UnitScratch::~UnitScratch() {
  if (units_ && capacity_ > cached_scratch.capacity) {
    cached_scratch.units = std::move(units_);
    cached_scratch.capacity = capacity_;
  }
}

// The limited API gives no access to a str's own storage, and CPython's
// encoder goes one character at a time; copying the code points out as UCS-4
// and rewriting them as UTF-8 in the same buffer passes ASCII runs (the
// markup of every page) sixteen at a time.
bool transcode_text(PyObject* o, CallText* out) {
  Py_ssize_t length = PyUnicode_GetLength(o);
  if (length < 0) return false;
  Py_ssize_t step = std::min(length, kTranscodeStep);
  uint32_t* units = out->units_.take(static_cast<size_t>(std::max<Py_ssize_t>(step, 1)));
  static_assert(sizeof(Py_UCS4) == sizeof(uint32_t));
  if (length <= kTranscodeStep) {
    if (PyUnicode_AsUCS4(o, reinterpret_cast<Py_UCS4*>(units), length, 0) == nullptr) return false;
    std::optional<size_t> bytes = unicode::utf8_over_code_points(units, static_cast<size_t>(length));
    if (!bytes) return raise_encode_error(o);
    out->view_ = std::string_view(reinterpret_cast<const char*>(units), *bytes);
    return true;
  }
  // Mostly ASCII markup: a little over one byte per code point.
  out->joined_.reserve(static_cast<size_t>(length + length / 8));
  for (Py_ssize_t start = 0; start < length; start += step) {
    Py_ssize_t end = std::min(length, start + step);
    PyRef part = PyRef::steal(PyUnicode_Substring(o, start, end));
    if (!part || PyUnicode_AsUCS4(part.get(), reinterpret_cast<Py_UCS4*>(units), end - start, 0) == nullptr) {
      return false;
    }
    std::optional<size_t> bytes = unicode::utf8_over_code_points(units, static_cast<size_t>(end - start));
    if (!bytes) return raise_encode_error(o);
    out->joined_.append(reinterpret_cast<const char*>(units), *bytes);
  }
  out->view_ = out->joined_;
  return true;
}

bool to_text(PyObject* o, CallText* out) {
  if (!PyUnicode_Check(o)) return fail_not_instance(o, "str");
  bool ascii = false;
  if (!is_ascii(o, &ascii)) return false;
  out->joined_.clear();
  if (!ascii) return transcode_text(o, out);
  // An ASCII str's UTF-8 form is its own data: nothing is cached.
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(o, &size);
  if (text == nullptr) return false;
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
