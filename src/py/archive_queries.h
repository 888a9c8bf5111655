// The whole-archive queries of Archive that read every document or the
// metadata table: their entry functions, for Archive's method table.
#pragma once

#include <Python.h>

#include "py/selector_arg.h"

namespace sorvane::py {

// Archive.meta_table(): no parameters.
PyObject* archive_meta_table_entry(PyObject* self, PyObject* unused);

// Archive.scan_text, scan_attr, scan_count and scan_table.
PyObject* archive_scan_text_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* archive_scan_attr_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* archive_scan_count_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* archive_scan_table_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The selector branch of Archive.matching, after its argument converted: the
// keys of the documents with at least one match, as a list in archive order.
PyObject* archive_matching_selector(PyObject* self, CssArg& selector);

}  // namespace sorvane::py
