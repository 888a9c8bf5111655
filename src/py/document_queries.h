// The query methods that Document and Element share (the select family and
// to_html); a Document queries from node 0, an Element from its own node.
#pragma once

#include <Python.h>

#include <cstdint>
#include <vector>

#include "py/objects.h"

namespace sorvane::py {

struct DocumentTarget {
  static constexpr const char* kClass = "Document";
  static PyObject* document(PyObject* self) { return self; }
  static uint32_t node(PyObject*) { return 0; }
};

struct ElementTarget {
  static constexpr const char* kClass = "Element";
  static PyObject* document(PyObject* self) {
    return reinterpret_cast<ElementObject*>(self)->contents.document;
  }
  static uint32_t node(PyObject* self) { return reinterpret_cast<ElementObject*>(self)->contents.node; }
};

// The shared query methods of the class (and, for Element, matches), without
// the table's closing sentinel.
template <class Target>
std::vector<PyMethodDef> query_method_defs();

// A method table made of `defs` and the closing sentinel, kept in `storage`
// for the life of the process.
PyMethodDef* method_table(std::vector<PyMethodDef>& storage, std::vector<PyMethodDef> defs);

}  // namespace sorvane::py
