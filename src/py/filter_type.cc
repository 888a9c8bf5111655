// The Filter class: include and exclude rules of CSS selectors and keys,
// compiled once, for Archive.matching.
#include "py/archive_objects.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/quoted_text.h"
#include "py/selector_arg.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

// The OneOrMany union: one str, else a list of str.
bool to_one_or_many(PyObject* value, std::vector<std::string>* out) {
  // A str becomes a one-element list. Otherwise variant_failed is called for the One branch and a
  // list of str is tried. If that also fails, fail_union receives both recorded results.
  CallText one_holder;
  std::string_view one;
  if (to_text(value, &one_holder, &one)) {
    out->assign(1, std::string(one));
    return true;
  }
  VariantFailure as_one = variant_failed("OneOrMany", "One");
  if (to_text_list(value, out)) return true;
  VariantFailure as_many = variant_failed("OneOrMany", "Many");
  return fail_union("OneOrMany", {&as_one, &as_many});
}

// "include_css=[...]" and "include_keys=<n keys>" for each side that has them.
std::string filter_repr(const std::vector<std::string>* css[2], const std::vector<std::string>* keys[2]) {
  // Index s picks the side: 0 reads the include lists, 1 the exclude lists. For example,
  // include_css=["a"] with three exclude keys gives Filter(include_css=..., exclude_keys=<3
  // keys>), and no arguments give "Filter()".
  static const char* const sides[] = {"include", "exclude"};
  std::string parts;
  auto add = [&](const std::string& part) {
    if (!parts.empty()) parts += ", ";
    parts += part;
  };
  for (int s = 0; s < 2; ++s) {
    if (!css[s]->empty()) add(std::string(sides[s]) + "_css=" + quoted_list(*css[s]));
    if (!keys[s]->empty()) add(std::string(sides[s]) + "_keys=<" + std::to_string(keys[s]->size()) + " keys>");
  }
  return "Filter(" + parts + ")";
}

PyObject* filter_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"include_css", "include_keys", "exclude_css", "exclude_keys"};
    static const Signature sig{"Filter.__new__()", names, 4, 0, 0};
    Bound<4> a;
    if (!bind_tuple(sig, args, kwargs, a.data())) return nullptr;
    // The names alternate css and keys, so an even index is a css parameter, which takes a str or
    // a list, and an odd index is a keys parameter, which takes only a list.
    std::vector<std::string> lists[4];  // in parameter order
    for (int i = 0; i < 4; ++i) {
      // An omitted argument and None both leave that list empty.
      if (a[i] == nullptr || a[i] == Py_None) continue;
      bool is_css = i % 2 == 0;
      bool ok = convert_param(names[i], [&] {
        return is_css ? to_one_or_many(a[i], &lists[i]) : to_text_list(a[i], &lists[i]);
      });
      if (!ok) return nullptr;
    }
    const std::vector<std::string>* css[2] = {&lists[0], &lists[2]};
    const std::vector<std::string>* keys[2] = {&lists[1], &lists[3]};
    // The repr is built before the lists are moved into compile_filter, because after the move
    // they can no longer be read.
    std::string repr = filter_repr(css, keys);
    Result<archive::Filter> compiled = archive::compile_filter(std::move(lists[0]), std::move(lists[1]),
                                                               std::move(lists[2]), std::move(lists[3]));
    // A compile failure, such as a selector that does not parse, is raised through
    // raise_invalid_selector with the status message.
    if (!compiled.ok()) return raise_invalid_selector(compiled.status().message());
    return reinterpret_cast<PyObject*>(
        new_object<FilterObject>(type, FilterContents{std::move(compiled).value(), std::move(repr)}));
  });
}

PyObject* filter_repr_slot(PyObject* self) {
  // The text was built once in filter_new, so repr only copies the stored string into a new str.
  return entry([&]() -> PyObject* { return new_str(reinterpret_cast<FilterObject*>(self)->contents.repr); });
}

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(filter_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<FilterObject>)},
    {Py_tp_repr, reinterpret_cast<void*>(filter_repr_slot)},
    {Py_tp_doc, const_cast<char*>(
                    "Filter(*, include_css=None, include_keys=None, exclude_css=None, exclude_keys=None)\n--\n\n"
                    "An include and exclude predicate over archive documents.")},
    {0, nullptr},
};

// The instance size is sizeof(FilterObject), so the compiled filter and its repr live inside each
// object; this pairs with dealloc_object<FilterObject> in the slots.
PyType_Spec type_spec = {"sorvane.Filter", sizeof(FilterObject), 0, kClassFlags, slots};

}  // namespace

PyTypeObject* filter_type() {
  static PyTypeObject* type = nullptr;
  return cached_type(type, type_spec);
}

}  // namespace sorvane::py
