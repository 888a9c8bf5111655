// The Selector class (a compiled CSS selector list) and the CssArg union.
#include "py/selector_arg.h"

#include "py/convert.h"
#include "py/entry.h"
#include "py/quoted_text.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

// Valid only for objects of the Selector type; the cast does not check.
const css::OwnedSelector& contents_of(PyObject* self) {
  return reinterpret_cast<SelectorObject*>(self)->contents;
}

PyObject* selector_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"css"};
    static const Signature sig{"Selector.__new__()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_tuple(sig, args, kwargs, a.data())) return nullptr;
    CallText css;
    // The text is compiled before any object is allocated, so invalid CSS raises ValueError and no
    // instance is made.
    if (!convert_param("css", [&] { return to_text(a[0], &css); })) return nullptr;
    Result<css::OwnedSelector> compiled = css::compile_owned_selector(css.view());
    if (!compiled.ok()) return raise_invalid_selector(compiled.status().message());
    // new_object moves the compiled selector into the instance, and dealloc_object destroys it
    // again.
    return reinterpret_cast<PyObject*>(new_object<SelectorObject>(type, std::move(compiled).value()));
  });
}

PyObject* get_source(PyObject* self, void*) {
  return entry([&]() -> PyObject* { return new_str(contents_of(self).source()); });
}

PyObject* selector_repr(PyObject* self) {
  // quoted escapes quotes and backslashes in the source, so the repr reads back as a str literal.
  return entry([&]() -> PyObject* { return new_str("Selector(" + quoted(contents_of(self).source()) + ")"); });
}

// No setter is given, so source is read-only.
PyGetSetDef getset[] = {
    {"source", get_source, nullptr, "The selector text as given.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(selector_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<SelectorObject>)},
    {Py_tp_repr, reinterpret_cast<void*>(selector_repr)},
    {Py_tp_getset, getset},
    {Py_tp_doc, const_cast<char*>("Selector(css)\n--\n\nA compiled CSS selector list.")},
    {0, nullptr},
};

PyType_Spec type_spec = {"sorvane.Selector", sizeof(SelectorObject), 0, kClassFlags, slots};

}  // namespace

PyTypeObject* selector_type() {
  // The type is created on the first call and every later call returns the same object.
  static PyTypeObject* type = nullptr;
  return cached_type(type, type_spec);
}

PyObject* raise_invalid_selector(std::string_view error_text) {
  return raise(PyExc_ValueError, "invalid CSS selector: " + std::string(error_text));
}

bool CssArg::convert(PyObject* value) {
  PyTypeObject* type = selector_type();
  // Null when the type could not be created; that error is already set.
  if (type == nullptr) return false;
  if (PyObject_TypeCheck(value, type)) {
    // A Selector is kept as is; compile() then reuses its list instead of parsing again.
    selector_ = PyRef::borrow(value);
    return true;
  }
  // Each alternative's failure is recorded in turn, Compiled then Css, so fail_union can report
  // both.
  fail_not_instance(value, "Selector");
  VariantFailure compiled = variant_failed("CssArg", "Compiled");
  if (to_text(value, &text_)) return true;
  VariantFailure css = variant_failed("CssArg", "Css");
  return fail_union("CssArg", {&compiled, &css});
}

const css::SelectorList* CssArg::compile() {
  // The Selector's own list, which stays valid while selector_ holds the object.
  if (selector_) return &contents_of(selector_.get()).list();
  Result<css::OwnedSelector> compiled = css::compile_owned_selector(text_.view());
  if (!compiled.ok()) {
    raise_invalid_selector(compiled.status().message());
    return nullptr;
  }
  // compiled_ owns a list made from a str, so the pointer lives as long as this CssArg; a second
  // compile() replaces it.
  compiled_.emplace(std::move(compiled).value());
  return &compiled_->list();
}

}  // namespace sorvane::py
