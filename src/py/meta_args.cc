#include "py/meta_args.h"

#include <optional>
#include <vector>

#include "common/ascii.h"
#include "py/convert.h"
#include "py/errors.h"
#include "py/object_args.h"
#include "py/quoted_text.h"

namespace sorvane::py {
namespace {

std::optional<archive::MetaType> meta_type_of(PyObject* value) {
  // The type objects themselves: a subclass or an instance does not count.
  if (value == reinterpret_cast<PyObject*>(&PyUnicode_Type)) return archive::MetaType::kStr;
  if (value == reinterpret_cast<PyObject*>(&PyLong_Type)) return archive::MetaType::kInt;
  if (value == reinterpret_cast<PyObject*>(&PyFloat_Type)) return archive::MetaType::kFloat;
  if (value == reinterpret_cast<PyObject*>(&PyBool_Type)) return archive::MetaType::kBool;
  return std::nullopt;
}

// The (key, value) pairs of a snapshot list, borrowed from it.
PyObject* item_key(PyObject* items, Py_ssize_t i) { return PyTuple_GetItem(PyList_GetItem(items, i), 0); }

// The key of item i as a field name; a key that is no str fails with
// `not_a_name`. `holder` owns the text behind `*out`.
bool item_field_name(PyObject* items, Py_ssize_t i, const char* not_a_name, CallText* holder,
                     std::string_view* out) {
  PyObject* name = item_key(items, i);
  if (!PyUnicode_Check(name)) {
    PyErr_SetString(PyExc_TypeError, not_a_name);
    return false;
  }
  return to_text(name, holder, out);
}
PyObject* item_value(PyObject* items, Py_ssize_t i) { return PyTuple_GetItem(PyList_GetItem(items, i), 1); }

bool fail_declared(const archive::MetaField& field, PyObject* value) {
  std::string got = type_name_of(value);
  raise(PyExc_TypeError, "meta field " + quoted(field.name) + " is declared " +
                             std::string(archive::meta_type_name(field.type)) + ", got " + got);
  return false;
}

// Whether a failed conversion may be reported as a wrong type: an Exception
// may, while a BaseException such as KeyboardInterrupt goes on as it is.
bool replaceable_failure() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return false;
  PyErr_Clear();
  return true;
}

// One present value of `field`; false with the error set.
bool meta_value(const archive::MetaField& field, PyObject* value, OwnedMetaRow* out,
                std::optional<archive::MetaValue>* cell) {
  switch (field.type) {
    case archive::MetaType::kStr: {
      CallText text_holder;
      std::string_view text;
      if (!PyUnicode_Check(value)) return fail_declared(field, value);
      if (!to_text(value, &text_holder, &text)) return false;
      cell->emplace(std::string_view(out->texts.emplace_back(text)));
      return true;
    }
    case archive::MetaType::kInt: {
      int64_t number = 0;
      if (PyBool_Check(value)) return fail_declared(field, value);
      if (!to_int64(value, &number)) return replaceable_failure() && fail_declared(field, value);
      cell->emplace(number);
      return true;
    }
    case archive::MetaType::kFloat: {
      if (PyBool_Check(value)) return fail_declared(field, value);
      double number = PyFloat_AsDouble(value);
      if (number == -1.0 && PyErr_Occurred()) return replaceable_failure() && fail_declared(field, value);
      cell->emplace(number);
      return true;
    }
    case archive::MetaType::kBool:
      if (value != Py_True && value != Py_False) return fail_declared(field, value);
      cell->emplace(value == Py_True);
      return true;
  }
  return fail_declared(field, value);
}

}  // namespace

bool meta_schema_from_dict(PyObject* dict, archive::MetaSchema* out) {
  PyRef items = PyRef::steal(dict_items_snapshot(dict));
  if (!items) return false;
  out->clear();
  Py_ssize_t n = PyList_Size(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    CallText text_holder;
    std::string_view text;
    if (!item_field_name(items.get(), i, "meta_schema keys must be field-name strings", &text_holder, &text)) {
      return false;
    }
    if (equals_ascii_folded(text, "key")) {
      PyErr_SetString(PyExc_ValueError, "meta_schema field \"key\" collides with the key column");
      return false;
    }
    for (const archive::MetaField& field : *out) {
      if (field.name == text) {
        raise(PyExc_ValueError, "duplicate meta_schema field " + quoted(text));
        return false;
      }
    }
    std::optional<archive::MetaType> type = meta_type_of(item_value(items.get(), i));
    if (!type) {
      raise(PyExc_TypeError, "meta_schema[" + quoted(text) + "] must be one of the types str, int, float, bool");
      return false;
    }
    out->push_back(archive::MetaField{std::string(text), *type});
  }
  if (out->empty()) {
    PyErr_SetString(PyExc_ValueError, "meta_schema must declare at least one field");
    return false;
  }
  return true;
}

bool meta_row_from_dict(PyObject* dict, const archive::MetaSchema* schema, OwnedMetaRow* out) {
  if (schema == nullptr) {
    PyErr_SetString(PyExc_ValueError, "meta given but the builder was constructed without a meta_schema");
    return false;
  }
  // Held until the row is built: values may run Python code (__index__,
  // __float__, their type's name) that changes the dict.
  PyRef items = PyRef::steal(dict_items_snapshot(dict));
  if (!items) return false;
  std::vector<PyObject*> given(schema->size(), nullptr);  // borrowed from `items`
  Py_ssize_t n = PyList_Size(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    CallText text_holder;
    std::string_view text;
    if (!item_field_name(items.get(), i, "meta keys must be field-name strings", &text_holder, &text)) {
      return false;
    }
    std::optional<size_t> field = archive::meta_field_index(*schema, text);
    if (!field) {
      raise(PyExc_ValueError, "meta field " + quoted(text) + " is not in the archive's meta_schema");
      return false;
    }
    given[*field] = item_value(items.get(), i);
  }
  out->row.assign(schema->size(), std::nullopt);
  for (size_t f = 0; f < schema->size(); ++f) {
    if (given[f] == nullptr || given[f] == Py_None) continue;
    if (!meta_value((*schema)[f], given[f], out, &out->row[f])) return false;
  }
  return true;
}

}  // namespace sorvane::py
