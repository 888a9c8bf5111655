// The instance layouts of the module's classes and their creators.
#pragma once

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive_document.h"
#include "dom/document.h"
#include "dom/dom_view.h"

namespace sorvane::py {

// What a Document holds: its key (archive documents only) and the document,
// either parsed (owned) or archived (which keeps its archive mapped).
struct DocumentContents {
  std::optional<std::string> key;
  std::unique_ptr<dom::DomDocument> parsed;
  std::shared_ptr<const archive::ArchiveDocument> archived;

  // A view whose text reads only what it touches (an archived document
  // decodes only the frames a read reaches).
  dom::DomView view() const {
    return archived ? archive::document_dom_view_framed(*archived) : dom::dom_view_from_document(*parsed);
  }
  // A view for the queries that read names and classes as whole text.
  dom::DomView whole_text_view() const {
    return archived ? archive::document_dom_view_with_text(*archived) : view();
  }
  // A view for walks that read no text at all.
  dom::DomView textless_view() const { return archived ? archive::document_dom_view(*archived) : view(); }
};

struct DocumentObject {
  PyObject_HEAD
  DocumentContents contents;
};

struct ElementContents {
  PyObject* document;  // strong reference to a DocumentObject
  uint32_t node;

  ElementContents(PyObject* doc, uint32_t n) : document(doc), node(n) { Py_INCREF(doc); }
  ElementContents(ElementContents&& other) noexcept : document(other.document), node(other.node) {
    other.document = nullptr;
  }
  ElementContents(const ElementContents&) = delete;
  ~ElementContents() { Py_XDECREF(document); }

  const DocumentContents& doc() const { return reinterpret_cast<DocumentObject*>(document)->contents; }
};

struct ElementObject {
  PyObject_HEAD
  ElementContents contents;
};

PyTypeObject* document_type();
PyTypeObject* element_type();

PyObject* new_document_object(DocumentContents contents);
PyObject* new_element_object(PyObject* document, uint32_t node);
// A list of new Element handles, one per node, in order.
template <class Nodes>
PyObject* new_element_list(PyObject* document, const Nodes& nodes);

}  // namespace sorvane::py

namespace sorvane::py {

template <class Nodes>
PyObject* new_element_list(PyObject* document, const Nodes& nodes) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(nodes.size()));
  if (list == nullptr) return nullptr;
  Py_ssize_t i = 0;
  for (uint32_t n : nodes) {
    PyObject* element = new_element_object(document, n);
    if (element == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SetItem(list, i++, element);
  }
  return list;
}

}  // namespace sorvane::py
