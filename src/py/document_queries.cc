#include "py/document_queries.h"

#include <string>

#include "dom/html_writer.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/type_support.h"

namespace sorvane::py {

PyMethodDef* method_table(std::vector<PyMethodDef>& storage, std::vector<PyMethodDef> defs) {
  storage = std::move(defs);
  storage.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  return storage.data();
}

namespace {

const DocumentContents& document_of(PyObject* doc) {
  return reinterpret_cast<DocumentObject*>(doc)->contents;
}

// An optional strict bool parameter; false with the error set.
bool optional_flag(PyObject* value, const char* name, bool* out) {
  *out = false;
  if (value == nullptr) return true;
  return convert_param(name, [&] { return to_strict_bool(value, out); });
}

template <class Target>
PyObject* to_html_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"pretty"};
    static const std::string display = std::string(Target::kClass) + ".to_html()";
    static const Signature sig{display.c_str(), names, 1, 1, 0};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    bool pretty;
    if (!optional_flag(a[0], "pretty", &pretty)) return nullptr;
    const DocumentContents& doc = document_of(Target::document(self));
    return new_str(dom::to_html(doc.view(), pretty, Target::node(self)));
  });
}

}  // namespace

template <class Target>
std::vector<PyMethodDef> query_method_defs() {
  return {
      {"to_html", as_method(to_html_entry<Target>), kFastCallFlags,
       "to_html($self, pretty=False)\n--\n\nRender as compact HTML, or indented with pretty=True."},
  };
}

template std::vector<PyMethodDef> query_method_defs<DocumentTarget>();
template std::vector<PyMethodDef> query_method_defs<ElementTarget>();

}  // namespace sorvane::py
