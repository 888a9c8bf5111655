// The selector sweeps of Archive: matching (given a selector), scan_text,
// scan_attr and scan_count. Each converts its arguments and compiles the
// selector under the interpreter lock, runs the sweep engine with the lock
// released, and builds its Python result under the lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "py/archive_errors.h"
#include "py/archive_objects.h"
#include "py/archive_queries.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/gc_pause.h"
#include "py/quoted_text.h"
#include "py/type_support.h"
#include "py/without_lock.h"
#include "sweep/sweep_queries.h"

namespace sorvane::py {
namespace {

// Assumes self is an Archive instance, which holds for the methods installed on that type; the
// reference stays valid while the caller holds self.
const archive::ArchiveRef& archive_of(PyObject* self) {
  return reinterpret_cast<ArchiveObject*>(self)->contents.archive;
}

// Every sweep gets the same options: only quote_key is set, to quoted, and every other field keeps
// its default.
sweep::SweepOptions sweep_options() {
  sweep::SweepOptions options;
  options.quote_key = quoted;
  return options;
}

// A new list of `items`, each made by `make` (a new reference or null).
template <class Items, class Make>
PyObject* new_list(const Items& items, Make&& make) {
  // The list is sized up front and filled by PyList_SetItem, which steals each item; an early null
  // return lets the PyRef drop the partly filled list along with the items already stored.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& item : items) {
    PyObject* o = make(item);
    // make has already set the Python error, so null goes straight up.
    if (o == nullptr) return nullptr;
    PyList_SetItem(list.get(), i++, o);
  }
  return list.release();
}

// The values of one document: a str each, None for a missing one; a
// repeated value shares the str of its first occurrence.
PyObject* new_value_list(const sweep::PackedStrings& values) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < values.size(); ++i) {
    PyObject* o = nullptr;
    // A repeat names an earlier index, filled by an earlier pass of this loop, so its str is
    // borrowed from the list and given a new reference: for values "a", "a" with index 1 a repeat
    // of 0, both slots hold one str object.
    if (std::optional<size_t> earlier = values.repeat_of(i)) {
      o = Py_NewRef(PyList_GetItem(list.get(), static_cast<Py_ssize_t>(*earlier)));
    } else if (values.present(i)) {
      o = new_str(values.view(i));
      if (o == nullptr) return nullptr;
    } else {
      // A missing value still takes its slot, so the list always has values.size() entries.
      o = Py_NewRef(Py_None);
    }
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), o);
  }
  return list.release();
}

// (key, values) per kept document.
PyObject* new_keyed_rows(const std::vector<sweep::SweepEntry<sweep::PackedStrings>>& rows) {
  // The pause spans the build of every row and ends when this function returns, on success or on
  // failure.
  GcPause pause;
  return new_list(rows, [](const sweep::SweepEntry<sweep::PackedStrings>& row) -> PyObject* {
    // Each part is owned by a PyRef until the tuple takes it, so a failure at any step frees what
    // was already made.
    PyRef key = PyRef::steal(new_str(row.key));
    if (!key) return nullptr;
    PyRef values = PyRef::steal(new_value_list(row.payload));
    if (!values) return nullptr;
    PyObject* pair = PyTuple_New(2);
    if (pair == nullptr) return nullptr;
    // The pair takes over both references.
    PyTuple_SetItem(pair, 0, key.release());
    PyTuple_SetItem(pair, 1, values.release());
    return pair;
  });
}

}  // namespace

// The selector arrives already converted, and a failed compile has already set the Python error.
// The archive reference and options are read before without_lock because the lambda runs with the
// interpreter lock released and must touch no Python object.
PyObject* archive_matching_selector(PyObject* self, CssArg& selector) {
  const css::SelectorList* compiled = selector.compile();
  if (compiled == nullptr) return nullptr;
  const archive::ArchiveRef& archive = archive_of(self);
  const sweep::SweepOptions options = sweep_options();
  Result<std::vector<std::string>> keys =
      without_lock([&] { return sweep::sweep_matching(archive, *compiled, options); });
  // The sweep reports failure as a status, which becomes an exception only here, with the lock
  // held again.
  if (!keys.ok()) return raise_archive_error(keys.status());
  return new_list(keys.value(), [](const std::string& key) { return new_str(key); });
}

PyObject* archive_scan_text_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"selector"};
    // One parameter, given by position or keyword, and required.
    static const Signature sig{"Archive.scan_text()", names, 1, 1, 1};
    Bound<1> a{};
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    CssArg selector;
    if (!convert_param("selector", [&] { return selector.convert(a[0]); })) return nullptr;
    const css::SelectorList* compiled = selector.compile();
    if (compiled == nullptr) return nullptr;
    const archive::ArchiveRef& archive = archive_of(self);
    const sweep::SweepOptions options = sweep_options();
    Result<std::vector<sweep::KeyedTexts>> rows =
        without_lock([&] { return sweep::sweep_scan_text(archive, *compiled, options); });
    if (!rows.ok()) return raise_archive_error(rows.status());
    return new_keyed_rows(rows.value());
  });
}

PyObject* archive_scan_attr_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"selector", "name", "skip_missing"};
    // Three parameters: selector and name are positional and required, while skip_missing is
    // keyword-only and optional, so a[2] stays null when it is left out.
    static const Signature sig{"Archive.scan_attr()", names, 3, 2, 2};
    Bound<3> a{};
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    CssArg selector;
    CallText name_text;
    std::string_view name;
    // The default when skip_missing is not given.
    bool skip_missing = false;
    if (!convert_param("selector", [&] { return selector.convert(a[0]); })) return nullptr;
    if (!convert_param("name", [&] { return to_text(a[1], &name_text, &name); })) return nullptr;
    // Only True, False or a numpy bool pass; an int or any other truthy object raises TypeError.
    if (a[2] != nullptr && !convert_param("skip_missing", [&] { return to_strict_bool(a[2], &skip_missing); })) {
      return nullptr;
    }
    const css::SelectorList* compiled = selector.compile();
    if (compiled == nullptr) return nullptr;
    const archive::ArchiveRef& archive = archive_of(self);
    const sweep::SweepOptions options = sweep_options();
    Result<std::vector<sweep::KeyedValues>> rows =
        without_lock([&] { return sweep::sweep_scan_attr(archive, *compiled, name, skip_missing, options); });
    if (!rows.ok()) return raise_archive_error(rows.status());
    return new_keyed_rows(rows.value());
  });
}

PyObject* archive_scan_count_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"selector", "attr"};
    // selector is required; attr is optional and may be given by position or keyword.
    static const Signature sig{"Archive.scan_count()", names, 2, 2, 1};
    Bound<2> a{};
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    CssArg selector;
    CallText attr_text;
    std::optional<std::string_view> attr;
    if (!convert_param("selector", [&] { return selector.convert(a[0]); })) return nullptr;
    // Leaving attr out and passing None both keep attr empty, so every match is counted; a str
    // sets it to a view held by attr_text, which lives until the sweep has returned.
    if (a[1] != nullptr && a[1] != Py_None) {
      if (!convert_param("attr", [&] { return to_text(a[1], &attr_text); })) return nullptr;
      attr = attr_text.view();
    }
    const css::SelectorList* compiled = selector.compile();
    if (compiled == nullptr) return nullptr;
    const archive::ArchiveRef& archive = archive_of(self);
    const sweep::SweepOptions options = sweep_options();
    Result<uint64_t> count = without_lock([&] { return sweep::sweep_scan_count(archive, *compiled, attr, options); });
    if (!count.ok()) return raise_archive_error(count.status());
    // The count is unsigned 64-bit, and a Python int holds any such value.
    return PyLong_FromUnsignedLongLong(count.value());
  });
}

}  // namespace sorvane::py
