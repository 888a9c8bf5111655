/*
 * Builds the Python method tables for the select family, for to_html and, on Element only, for
 * matches, shared by Document and Element through a Target type that supplies the class name, the
 * owning Document object and the start node. Each query call runs inside entry(), binds its
 * arguments against the QueryShape of its Query, converts them in signature order into QueryArgs,
 * and compiles the selector held in CssArg. run_query then picks a DOM view and the css walk for
 * that query and builds the Python result. The views differ in the text they expose, and each
 * query picks its view from what its result reads.
 */
#include "py/document_queries.h"

#include <optional>
#include <string>
#include <type_traits>

#include "css/match.h"
#include "css/select.h"
#include "dom/html_writer.h"
#include "py/convert.h"
#include "py/selector_arg.h"
#include "py/entry.h"
#include "py/type_support.h"

namespace sorvane::py {

// Moves defs into storage and appends the all-null entry that CPython reads as the end of a method
// table. The returned pointer stays valid only while storage is neither resized nor destroyed, so
// callers pass a static vector.
PyMethodDef* method_table(std::vector<PyMethodDef>& storage, std::vector<PyMethodDef> defs) {
  storage = std::move(defs);
  storage.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  return storage.data();
}

namespace {

// Valid only when doc is a Document object; Target::document supplies one for both classes.
const DocumentContents& document_of(PyObject* doc) {
  return reinterpret_cast<DocumentObject*>(doc)->contents;
}

// An optional strict bool parameter; false with the error set.
bool optional_flag(PyObject* value, const char* name, bool* out) {
  *out = false;
  // An omitted argument leaves false. Anything passed, None included, must convert as a strict
  // bool.
  if (value == nullptr) return true;
  return convert_param(name, [&] { return to_strict_bool(value, out); });
}

// The Signature fields follow QueryShape's order of count, positional and required: here one name,
// which may be passed by position, and none required.
template <class Target>
PyObject* to_html_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"pretty"};
    // Built once per Target instantiation, so the c_str held by the static Signature stays valid
    // for the life of the process.
    static const std::string display = std::string(Target::kClass) + ".to_html()";
    static const Signature sig{display.c_str(), names, 1, 1, 0};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    bool pretty;
    if (!optional_flag(a[0], "pretty", &pretty)) return nullptr;
    const DocumentContents& doc = document_of(Target::document(self));
    // Renders from the full view, rooted at Target::node, which is 0 for a Document.
    return new_str(dom::to_html(doc.view(), pretty, Target::node(self)));
  });
}

// The arguments of one query call, converted in signature order.
struct QueryArgs {
  CssArg selector;
  CallText name;                 // select_attr's name
  // Stays empty when attr is omitted or None, and is emplaced only just before conversion.
  std::optional<CallText> attr;  // select_count's attr
  // Shared because no query takes both skip_missing and pretty.
  bool flag = false;             // skip_missing or pretty
};

// The enumerator values index shapes[] in shape_of, so the two orders must agree.
enum class Query { kSelect, kFirst, kText, kAttr, kCount, kHtml, kMatches };

// count names in all; the first positional of them may be given by position, and the first
// required of them must be given.
struct QueryShape {
  const char* method;
  const char* const* names;
  int count, positional, required;
};

const QueryShape& shape_of(Query q) {
  static const char* const selector_only[] = {"selector"};
  static const char* const attr_names[] = {"selector", "name", "skip_missing"};
  static const char* const count_names[] = {"selector", "attr"};
  static const char* const html_names[] = {"selector", "pretty"};
  // For example, select_attr has three names, two positional and required, so skip_missing is
  // keyword-only, as its docstring's * says. select_count's attr may be positional but is
  // optional.
  static const QueryShape shapes[] = {
      {"select", selector_only, 1, 1, 1},      {"select_first", selector_only, 1, 1, 1},
      {"select_text", selector_only, 1, 1, 1}, {"select_attr", attr_names, 3, 2, 2},
      {"select_count", count_names, 2, 2, 1},  {"select_html", html_names, 2, 2, 1},
      {"matches", selector_only, 1, 1, 1},
  };
  return shapes[static_cast<int>(q)];
}

// Binds and converts; false with the error set.
bool convert_query_args(Query q, const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, QueryArgs* out) {
  // Sized for the widest shape, select_attr's three names, and zero-filled so that an unbound slot
  // reads as null, which the converters below take as omitted.
  Bound<3> a{};
  if (!bind_fast(sig, args, nargs, kwnames, a.data())) return false;
  // The selector comes first for every query, so a bad selector is reported before any later
  // argument.
  if (!convert_param("selector", [&] { return out->selector.convert(a[0]); })) return false;
  switch (q) {
    case Query::kAttr:
      if (!convert_param("name", [&] { return to_text(a[1], &out->name); })) return false;
      return optional_flag(a[2], "skip_missing", &out->flag);
    case Query::kCount:
      if (a[1] == nullptr || a[1] == Py_None) return true;
      // to_text writes into the optional's own CallText, which must live in qa until run_query has
      // used its view.
      out->attr.emplace();
      return convert_param("attr", [&] { return to_text(a[1], &*out->attr); });
    case Query::kHtml:
      return optional_flag(a[1], "pretty", &out->flag);
    default:
      return true;
  }
}

// PyList_SetItem takes over s, so no decref follows it. If new_str fails partway, the PyRef drops
// the list with its remaining slots still null.
PyObject* new_str_list(const std::vector<std::string>& items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject* s = new_str(items[i]);
    if (s == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), s);
  }
  return list.release();
}

// Like new_str_list, but an absent entry becomes None. It is INCREFed because PyList_SetItem takes
// over the reference.
PyObject* new_optional_str_list(const std::vector<std::optional<std::string>>& items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject* s;
    if (items[i]) {
      s = new_str(*items[i]);
      if (s == nullptr) return nullptr;
    } else {
      s = Py_None;
      Py_INCREF(s);
    }
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), s);
  }
  return list.release();
}

// The queries that produce text (select_text, select_html and matches) always use the full view.
// Attribute reads use whole_text_view, and only select, select_first and an attr-less count use
// the chosen walk.
PyObject* run_query(Query q, QueryArgs& qa, const css::SelectorList& list, PyObject* document,
                    dom::NodeId start) {
  const DocumentContents& doc = document_of(document);
  // Walks that read no text take the textless view unless the selector tests text.
  dom::DomView walk = css::selector_reads_text(list) ? doc.view() : doc.textless_view();
  switch (q) {
    case Query::kSelect:
      return new_element_list(document, css::select_all(list, walk, start));
    case Query::kFirst: {
      dom::NodeId n = css::select_first(list, walk, start);
      // select_first gives kNoNode when nothing matches from start.
      if (n == dom::kNoNode) Py_RETURN_NONE;
      return new_element_object(document, n);
    }
    case Query::kText: {
      css::SelectIter it(list, doc.view(), start);
      return new_str_list(css::collect_select_text(it));
    }
    case Query::kAttr: {
      css::SelectIter it(list, doc.whole_text_view(), start);
      // qa.name's view points into qa, which outlives this call.
      return new_optional_str_list(css::collect_select_attr(it, qa.name.view(), qa.flag));
    }
    case Query::kCount: {
      std::optional<std::string_view> attr;
      if (qa.attr) attr = qa.attr->view();
      // With attr, only matches carrying that attribute are counted, and the walk switches to
      // whole_text_view so attribute values can be read. Without attr the count runs on walk.
      return PyLong_FromUnsignedLongLong(
          css::count_matches(list, attr ? doc.whole_text_view() : walk, start, attr));
    }
    case Query::kHtml: {
      css::SelectIter it(list, doc.view(), start);
      return new_str_list(css::collect_select_html(it, qa.flag));
    }
    case Query::kMatches:
      // Tests only the start node against the list.
      return PyBool_FromLong(css::matches(list, doc.view(), start));
  }
  return nullptr;
}

// Instantiated once per Target and Query pair, so the static display string holds for that pair,
// and sig, rebuilt on each call, points at its c_str.
template <class Target, Query q>
PyObject* query_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    const QueryShape& shape = shape_of(q);
    static const std::string display = std::string(Target::kClass) + "." + shape.method + "()";
    const Signature sig{display.c_str(), shape.names, shape.count, shape.positional, shape.required};
    QueryArgs qa;
    if (!convert_query_args(q, sig, args, nargs, kwnames, &qa)) return nullptr;
    const css::SelectorList* list = qa.selector.compile();
    // A null list means compiling the selector failed, and the call fails with it.
    if (list == nullptr) return nullptr;
    return run_query(q, qa, *list, Target::document(self), Target::node(self));
  });
}

template <class Target, Query q>
PyMethodDef query_def(const char* doc) {
  // The Python name comes from shapes[], so each docstring's leading name must match the method
  // field there.
  return {shape_of(q).method, as_method(query_entry<Target, q>), kFastCallFlags, doc};
}

}  // namespace

template <class Target>
std::vector<PyMethodDef> query_method_defs() {
  // The order here becomes the order of the type's method table. The entries for the two Targets
  // differ only in class name and, for Element, the added matches.
  std::vector<PyMethodDef> defs = {
      query_def<Target, Query::kSelect>("select($self, selector)\n--\n\nThe matching elements in document order."),
      query_def<Target, Query::kFirst>("select_first($self, selector)\n--\n\nThe first matching element, or None."),
      query_def<Target, Query::kText>("select_text($self, selector)\n--\n\nThe text of each matching element."),
      query_def<Target, Query::kAttr>(
          "select_attr($self, selector, name, *, skip_missing=False)\n--\n\n"
          "The named attribute of each match (None where absent, or left out with skip_missing)."),
      query_def<Target, Query::kCount>(
          "select_count($self, selector, attr=None)\n--\n\nThe number of matches (with attr: that carry it)."),
      query_def<Target, Query::kHtml>(
          "select_html($self, selector, pretty=False)\n--\n\nThe HTML of each matching element."),
      {"to_html", as_method(to_html_entry<Target>), kFastCallFlags,
       "to_html($self, pretty=False)\n--\n\nRender as compact HTML, or indented with pretty=True."},
  };
  // matches tests the receiving node itself, so only Element gets it.
  if constexpr (std::is_same_v<Target, ElementTarget>) {
    defs.push_back(query_def<Target, Query::kMatches>(
        "matches($self, selector)\n--\n\nWhether this element matches the selector."));
  }
  return defs;
}

// The template is defined only in this file, so these two explicit instantiations are the Targets
// that other files can link against.
template std::vector<PyMethodDef> query_method_defs<DocumentTarget>();
template std::vector<PyMethodDef> query_method_defs<ElementTarget>();

}  // namespace sorvane::py
