// Converters for dict arguments and instances of the module's classes.
#pragma once

#include <Python.h>

#include <string>

namespace sorvane::py {

// A dict or an instance of a subclass, borrowed for the call; TypeError
// "'{}' object is not an instance of 'dict'" otherwise.
bool to_dict(PyObject* o, PyObject** out);

// An instance of `type` (whose name is `type_name`), borrowed for the call;
// TypeError "'{}' object is not an instance of '{}'" otherwise.
bool to_instance(PyObject* o, PyTypeObject* type, const char* type_name, PyObject** out);

// The items of a dict as a new list of (key, value) tuples: a snapshot that
// holds strong references, so code the walk runs (__index__, __float__, a
// type's name) cannot free or reorder what is being read.
PyObject* dict_items_snapshot(PyObject* dict);

// The __name__ of the object's type, or "?" when it cannot be read.
std::string type_name_of(PyObject* value);

}  // namespace sorvane::py
