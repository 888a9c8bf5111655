// Archive.matching(selector): the keys of the documents that pass.
#pragma once

#include <Python.h>

namespace sorvane::py {

PyObject* archive_matching_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace sorvane::py
