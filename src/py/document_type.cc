// The Document class: one parsed page, from parse() or from an archive.
#include "dom/element_text.h"
#include "py/archive_objects.h"
#include "py/document_queries.h"
#include "py/entry.h"
#include "py/objects.h"
#include "py/quoted_text.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

// Valid only on a Document object. The getters and repr below are installed only on this type.
const DocumentContents& contents_of(PyObject* self) {
  return reinterpret_cast<DocumentObject*>(self)->contents;
}

PyObject* get_key(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const auto& key = contents_of(self).key;
    // A document without a key, such as one from parse(), yields None.
    if (!key) Py_RETURN_NONE;
    return new_str(*key);
  });
}

PyObject* get_meta(PyObject* self, void*) {
  return entry([&]() -> PyObject* { return document_meta_dict(contents_of(self)); });
}

PyObject* get_root(PyObject* self, void*) {
  // The document node is node 0. Each access makes a new Element handle rather than a cached one.
  return entry([&]() -> PyObject* { return new_element_object(self, 0); });
}

PyObject* get_text(PyObject* self, void*) {
  // Reads through the full view from node 0, the same call Element.text makes for its own node.
  return entry([&]() -> PyObject* { return new_str(dom::element_text(contents_of(self).view(), 0)); });
}

PyObject* document_repr(PyObject* self) {
  return entry([&]() -> PyObject* {
    const auto& key = contents_of(self).key;
    if (!key) return new_str("<sorvane.Document>");
    return new_str("<sorvane.Document key=" + quoted(*key) + ">");
  });
}

PyGetSetDef getset[] = {
    {"key", get_key, nullptr, "The archive key, or None for a parsed document.", nullptr},
    {"meta", get_meta, nullptr, "The metadata row as a dict, or None.", nullptr},
    {"root", get_root, nullptr, "The Element of the document node.", nullptr},
    {"text", get_text, nullptr, "The text of the whole document (script and style left out).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The methods slot starts null. document_type fills it before the type is first created from
// type_spec.
PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<DocumentObject>)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_getset, getset},
    {Py_tp_methods, nullptr},  // filled on first use with the shared queries
    {Py_tp_doc, const_cast<char*>("A parsed HTML document with no direct constructor.")},
    {0, nullptr},
};

PyType_Spec type_spec = {
    "sorvane.Document",
    sizeof(DocumentObject),
    0,
    kClassWithoutConstructorFlags,
    slots,
};

}  // namespace

// While type is still null, the shared query table is built into the static methods vector and set
// into slots before cached_type creates the type from type_spec. The vector must stay static
// because the type keeps pointing into it.
PyTypeObject* document_type() {
  static PyTypeObject* type = nullptr;
  static std::vector<PyMethodDef> methods;
  if (type == nullptr) set_slot(slots, Py_tp_methods, method_table(methods, query_method_defs<DocumentTarget>()));
  return cached_type(type, type_spec);
}

PyObject* new_document_object(DocumentContents contents) {
  // Every Document is made through document_type, so building the first one also creates the
  // class.
  return reinterpret_cast<PyObject*>(new_object<DocumentObject>(document_type(), std::move(contents)));
}

}  // namespace sorvane::py
