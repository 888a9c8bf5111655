// Archive.matching: a Filter runs the filter scan on the calling thread with
// the interpreter lock released; a selector runs on the sweep engine (archive_sweeps.cc).
#include "py/archive_matching.h"

#include <string>
#include <vector>

#include "archive/filter.h"
#include "py/archive_objects.h"
#include "py/archive_queries.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/object_args.h"
#include "py/selector_arg.h"
#include "py/type_support.h"
#include "py/without_lock.h"

namespace sorvane::py {
namespace {

// The MatchArg union: a Filter instance first, else a CssArg.
struct MatchArg {
  PyObject* filter = nullptr;  // borrowed: the caller holds the argument
  CssArg selector;

  bool convert(PyObject* value) {
    PyTypeObject* type = filter_type();
    if (type == nullptr) return false;
    if (to_instance(value, type, "Filter", &filter)) return true;
    VariantFailure as_filter = variant_failed("MatchArg", "Filter");
    if (selector.convert(value)) return true;
    VariantFailure as_selector = variant_failed("MatchArg", "Selector");
    return fail_union("MatchArg", {&as_filter, &as_selector});
  }
};

// The kept keys, copied while the interpreter lock is released.
std::vector<std::string> scan_without_lock(const archive::MappedArchive& archive, const archive::Filter& filter) {
  return without_lock([&] {
    std::vector<std::string_view> kept = archive::scan_matching_keys(archive, filter);
    return std::vector<std::string>(kept.begin(), kept.end());
  });
}

PyObject* new_key_list(const std::vector<std::string>& keys) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(keys.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < keys.size(); ++i) {
    PyObject* key = new_str(keys[i]);
    if (key == nullptr) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), key);
  }
  return list.release();
}

}  // namespace

PyObject* archive_matching_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"selector"};
    static const Signature sig{"Archive.matching()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    MatchArg match;
    if (!convert_param("selector", [&] { return match.convert(a[0]); })) return nullptr;
    if (match.filter == nullptr) {
      return archive_matching_selector(self, match.selector);
    }
    const archive::Filter& filter = reinterpret_cast<FilterObject*>(match.filter)->contents.filter;
    const ArchiveObject* archive = reinterpret_cast<ArchiveObject*>(self);
    return new_key_list(scan_without_lock(*archive->contents.archive, filter));
  });
}

}  // namespace sorvane::py
