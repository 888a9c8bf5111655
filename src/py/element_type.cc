// The Element class: a handle made of a Document reference and a node index.
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "py/convert.h"
#include "py/document_queries.h"
#include "py/entry.h"
#include "py/objects.h"
#include "py/py_ref.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

// Valid only on an Element object. Its contents hold the owning Document object and the node
// index.
const ElementContents& contents_of(PyObject* self) {
  return reinterpret_cast<ElementObject*>(self)->contents;
}

// A handle on `n`, or None when there is no such node.
PyObject* element_or_none(PyObject* self, dom::NodeId n) {
  // Navigation yields kNoNode when there is no such node; any other node becomes a new handle on
  // the same Document.
  if (n == dom::kNoNode) Py_RETURN_NONE;
  return new_element_object(contents_of(self).document, n);
}

PyObject* get_document(PyObject* self, void*) {
  PyObject* doc = contents_of(self).document;
  // Returns a new reference to the Document held in the element's contents.
  Py_INCREF(doc);
  return doc;
}

PyObject* get_index(PyObject* self, void*) {
  return PyLong_FromUnsignedLong(contents_of(self).node);
}

PyObject* get_tag(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    // Tag, id, classes, attrs, css_path, get and repr read through whole_text_view. text and
    // own_text use view, and parent, siblings and children use textless_view.
    return new_str(dom::node_tag_name(e.doc().whole_text_view(), e.node));
  });
}

PyObject* get_id(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    std::optional<std::string_view> id = dom::element_id_value(e.doc().whole_text_view(), e.node);
    if (!id) Py_RETURN_NONE;
    return new_str(*id);
  });
}

// The callback has no way to stop for_each_class_name, so after the first failure ok stays false
// and the remaining names are skipped. The error from new_str or PyList_Append stays set for entry
// to return.
PyObject* get_classes(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    PyRef list = PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    bool ok = true;
    dom::for_each_class_name(e.doc().whole_text_view(), e.node, [&](std::string_view name) {
      if (!ok) return;
      PyRef s = PyRef::steal(new_str(name));
      ok = s && PyList_Append(list.get(), s.get()) == 0;
    });
    return ok ? list.release() : nullptr;
  });
}

// class is looked up first and inserted first, so it leads the dict's insertion order.
// for_each_attribute then adds the attributes, its callback returning ok, which is false after a
// failed insert.
PyObject* get_attrs(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    dom::DomView v = e.doc().whole_text_view();
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return nullptr;
    auto set = [&](std::string_view name, std::string_view value) {
      PyRef k = PyRef::steal(new_str(name));
      PyRef val = PyRef::steal(new_str(value));
      return k && val && PyDict_SetItem(dict.get(), k.get(), val.get()) == 0;
    };
    if (std::optional<std::string> classes = dom::element_get_attr(v, e.node, "class")) {
      if (!set("class", *classes)) return nullptr;
    }
    bool ok = true;
    dom::for_each_attribute(v, e.node, [&](const dom::Attribute& a) {
      ok = set(a.name, a.value);
      return ok;
    });
    return ok ? dict.release() : nullptr;
  });
}

PyObject* get_text(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    return new_str(dom::element_text(e.doc().view(), e.node));
  });
}

PyObject* get_own_text(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    std::string text = dom::element_own_text(e.doc().view(), e.node);
    // An element with no direct text yields None rather than an empty string.
    if (text.empty()) Py_RETURN_NONE;
    return new_str(text);
  });
}

PyObject* get_css_path(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    return new_str(dom::element_css_path(e.doc().whole_text_view(), e.node));
  });
}

PyObject* get_parent(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    // The document node has no parent, so it gets kNoNode and then None.
    return element_or_none(self, e.doc().textless_view().nodes.node_parent(e.node));
  });
}

PyObject* sibling(PyObject* self, dom::Axis axis) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    dom::DomView v = e.doc().textless_view();
    // The first node along the axis from e.node, or kNoNode when the axis is empty.
    return element_or_none(self, dom::AxisIter(v.nodes, e.node, axis).next());
  });
}

PyObject* get_next_sibling(PyObject* self, void*) { return sibling(self, dom::Axis::kFollowingSiblings); }
PyObject* get_prev_sibling(PyObject* self, void*) { return sibling(self, dom::Axis::kPrecedingSiblings); }

PyObject* get_children(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    dom::DomView v = e.doc().textless_view();
    std::vector<uint32_t> children;
    // A text or comment node is not walked and gives an empty list.
    if (!v.nodes.is_text_or_comment(e.node)) {
      dom::AxisIter it(v.nodes, e.node, dom::Axis::kChildren);
      // AxisIter yields kNoNode once the children are exhausted.
      for (dom::NodeId c = it.next(); c != dom::kNoNode; c = it.next()) children.push_back(c);
    }
    return new_element_list(e.document, children);
  });
}

// The attribute `name`, or nothing; false with an error set when `name` does not convert.
bool lookup_attr(PyObject* self, PyObject* name, std::optional<std::string>* value) {
  // text owns the transcoded bytes only within this function. The lookup finishes here and returns
  // an owned std::string, so nothing keeps a view into text.
  CallText text;
  // A name that is not a str fails with a note naming "name", for both get() and subscripting.
  if (!convert_param("name", [&] { return to_text(name, &text); })) return false;
  const ElementContents& e = contents_of(self);
  *value = dom::element_get_attr(e.doc().whole_text_view(), e.node, text.view());
  return true;
}

PyObject* element_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"name"};
    // A single name, which may be passed by position and is required.
    static const Signature sig{"Element.get()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    std::optional<std::string> value;
    if (!lookup_attr(self, a[0], &value)) return nullptr;
    if (!value) Py_RETURN_NONE;
    return new_str(*value);
  });
}

// A missing attribute raises KeyError carrying the key object itself. A key that is not a str
// raises the conversion error instead of KeyError.
PyObject* element_subscript(PyObject* self, PyObject* key) {
  return entry([&]() -> PyObject* {
    std::optional<std::string> value;
    if (!lookup_attr(self, key, &value)) return nullptr;
    if (!value) {
      PyErr_SetObject(PyExc_KeyError, key);
      return nullptr;
    }
    return new_str(*value);
  });
}

PyObject* element_repr(PyObject* self) {
  return entry([&]() -> PyObject* {
    const ElementContents& e = contents_of(self);
    // The repr shows the element's simple selector as computed from whole_text_view.
    return new_str("<sorvane.Element " + dom::element_simple_selector(e.doc().whole_text_view(), e.node) + ">");
  });
}

PyGetSetDef getset[] = {
    {"document", get_document, nullptr, "The Document this element belongs to.", nullptr},
    {"index", get_index, nullptr, "The node index in document order.", nullptr},
    {"tag", get_tag, nullptr, "The tag name.", nullptr},
    {"id", get_id, nullptr, "The value of the first id attribute, or None.", nullptr},
    {"classes", get_classes, nullptr, "The class names in order.", nullptr},
    {"attrs", get_attrs, nullptr, "The attributes as a dict, class first.", nullptr},
    {"text", get_text, nullptr, "The text of the subtree (script and style left out).", nullptr},
    {"own_text", get_own_text, nullptr, "The text of the direct text children, or None.", nullptr},
    {"css_path", get_css_path, nullptr, "The simple selectors from the outermost ancestor down.", nullptr},
    {"parent", get_parent, nullptr, "The parent element, or None for the document node.", nullptr},
    {"next_sibling", get_next_sibling, nullptr, "The next sibling element, or None.", nullptr},
    {"prev_sibling", get_prev_sibling, nullptr, "The previous sibling element, or None.", nullptr},
    {"children", get_children, nullptr, "The child elements in order.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Kept outside any table because element_type places it ahead of the shared queries.
PyMethodDef get_method = {"get", as_method(element_get), kFastCallFlags,
                          "get($self, name)\n--\n\nThe named attribute's value, or None."};

// The methods slot starts null. element_type fills it with get followed by the shared queries.
PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<ElementObject>)},
    {Py_tp_repr, reinterpret_cast<void*>(element_repr)},
    {Py_mp_subscript, reinterpret_cast<void*>(element_subscript)},
    {Py_tp_getset, getset},
    {Py_tp_methods, nullptr},  // filled on first use: get and the shared queries
    {Py_tp_doc, const_cast<char*>("A lightweight handle made of a document reference and a node index.")},
    {0, nullptr},
};

PyType_Spec type_spec = {
    "sorvane.Element",
    sizeof(ElementObject),
    0,
    kClassWithoutConstructorFlags,
    slots,
};

}  // namespace

PyTypeObject* element_type() {
  static PyTypeObject* type = nullptr;
  static std::vector<PyMethodDef> methods;
  // The table is built once, while type is still null, into the static methods vector that the
  // type keeps pointing into.
  if (type == nullptr) {
    std::vector<PyMethodDef> defs = {get_method};
    for (const PyMethodDef& d : query_method_defs<ElementTarget>()) defs.push_back(d);
    set_slot(slots, Py_tp_methods, method_table(methods, std::move(defs)));
  }
  return cached_type(type, type_spec);
}

PyObject* new_element_object(PyObject* document, uint32_t node) {
  // Every Element is made through element_type, so building the first one also creates the class.
  return reinterpret_cast<PyObject*>(new_object<ElementObject>(element_type(), ElementContents(document, node)));
}

}  // namespace sorvane::py
