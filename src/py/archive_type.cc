// The Archive class (a read-only memory-mapped archive) and open(path).
#include <limits>

#include "archive/archive_document.h"
#include "py/archive_errors.h"
#include "py/archive_matching.h"
#include "py/archive_objects.h"
#include "py/archive_queries.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/functions.h"
#include "py/quoted_text.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

const ArchiveContents& contents_of(PyObject* self) {
  return reinterpret_cast<ArchiveObject*>(self)->contents;
}

// The shared body of Archive(path) and open(path).
PyObject* open_archive(PyTypeObject* type, PyObject* path_value) {
  // Archive(path) passes the type given to __new__, which may be a subclass, while open(path)
  // always passes archive_type(). The display form of the path is kept for repr and the path
  // attribute, and the native form is what gets opened.
  PathArg path;
  if (!convert_param("path", [&] { return to_path(path_value, &path); })) return nullptr;
  // The file is mapped before any Python object exists, so an open failure raises the archive
  // error and no object is made.
  Result<archive::ArchiveRef> opened = archive::open_mapped_archive(path.native);
  if (!opened.ok()) return raise_archive_error(opened.status());
  // The display text and the opened reference are moved into the new object, leaving the local
  // PathArg spent.
  return reinterpret_cast<PyObject*>(
      new_object<ArchiveObject>(type, ArchiveContents{std::move(path.display), std::move(opened).value()}));
}

PyObject* archive_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"path"};
    // Same rule as open(): one required path, by position or keyword, but bound from the
    // tuple-and-dict layout that __new__ receives.
    static const Signature sig{"Archive.__new__()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_tuple(sig, args, kwargs, a.data())) return nullptr;
    return open_archive(type, a[0]);
  });
}

PyObject* open_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"path"};
    static const Signature sig{"open()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    return open_archive(archive_type(), a[0]);
  });
}

Py_ssize_t archive_len(PyObject* self) {
  return guarded(Py_ssize_t{-1}, [&]() -> Py_ssize_t {
    // A failure inside guarded yields -1 with the error set, which is what the length slot
    // expects.
    uint64_t n = contents_of(self).archive->doc_count();
    // doc_count is 64-bit; where Py_ssize_t is narrower, a count above its maximum raises
    // OverflowError instead of wrapping into a negative length.
    if (n > static_cast<uint64_t>(std::numeric_limits<Py_ssize_t>::max())) {
      PyErr_SetNone(PyExc_OverflowError);
      return -1;
    }
    return static_cast<Py_ssize_t>(n);
  });
}

int archive_contains(PyObject* self, PyObject* key) {
  return guarded(-1, [&]() -> int {
    CallText text;
    // Any non-str key, an int included, makes the in operator raise TypeError instead of answering
    // False.
    if (!convert_param("key", [&] { return to_text(key, &text); })) return -1;
    return archive::find_key(*contents_of(self).archive, text.view()).has_value() ? 1 : 0;
  });
}

// KeyError whose one argument is the key.
PyObject* raise_key_error(PyObject* key) {
  // The key goes into a one-tuple so that a tuple key is not spread over several arguments, and
  // the original object, not its text, is reported.
  PyRef args = PyRef::steal(PyTuple_Pack(1, key));
  if (args) PyErr_SetObject(PyExc_KeyError, args.get());
  return nullptr;
}

// Negative positions count from the end as in a list: with 10 documents, -1 gives 9 and -10 gives
// 0, while -11 gives -1 and 10 gives 10, and both raise IndexError quoting the position as given.
PyObject* document_at_position(const archive::ArchiveRef& archive, int64_t i) {
  uint64_t count = archive->doc_count();
  // Counts reach at most 2^32 - 1, so the sum cannot overflow.
  int64_t at = i < 0 ? i + static_cast<int64_t>(count) : i;
  if (at < 0 || static_cast<uint64_t>(at) >= count) {
    return raise(PyExc_IndexError, "document index " + std::to_string(i) + " out of range for archive of " +
                                       std::to_string(count));
  }
  return load_document(archive, static_cast<uint64_t>(at));
}

PyObject* archive_subscript(PyObject* self, PyObject* index) {
  return entry([&]() -> PyObject* {
    const archive::ArchiveRef& archive = contents_of(self).archive;
    int64_t position = 0;
    CallText key_text;
    std::string_view key;
    bool by_position = false;
    // Position is tried first, so any object with __index__ (an int, a bool, a numpy integer)
    // selects by position, and only then is a str taken as a key. A float fails both tries, and an
    // int too large for int64 fails the position try and then the key try.
    bool converted = convert_param("index", [&] {
      if (to_int64(index, &position)) return by_position = true;
      // Each variant's failure is captured and cleared before the next try, so fail_union can
      // report both causes in one TypeError.
      VariantFailure pos = variant_failed("DocIndex", "Pos");
      if (to_text(index, &key_text, &key)) return true;
      VariantFailure by_key = variant_failed("DocIndex", "Key");
      return fail_union("DocIndex", {&pos, &by_key});
    });
    if (!converted) return nullptr;
    if (by_position) return document_at_position(archive, position);
    std::optional<uint32_t> found = archive::find_key(*archive, key);
    // The KeyError carries the index object exactly as the caller passed it.
    if (!found) return raise_key_error(index);
    return load_document(archive, *found);
  });
}

PyObject* archive_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"key"};
    static const Signature sig{"Archive.get()", names, 1, 1, 1};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    CallText key;
    if (!convert_param("key", [&] { return to_text(a[0], &key); })) return nullptr;
    const archive::ArchiveRef& archive = contents_of(self).archive;
    std::optional<uint32_t> found = archive::find_key(*archive, key.view());
    // A missing key gives None, but a non-str key still raises TypeError through to_text.
    if (!found) Py_RETURN_NONE;
    return load_document(archive, *found);
  });
}

PyObject* archive_keys(PyObject* self, PyObject*) {
  return entry([&]() -> PyObject* {
    const archive::DocTableView& docs = contents_of(self).archive->doc_entries();
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(docs.size())));
    if (!list) return nullptr;
    // Slots are filled in index order, which is archive order, and an allocation failure drops the
    // list through its PyRef.
    for (uint64_t i = 0; i < docs.size(); ++i) {
      PyObject* key = new_str(docs.entry(i).key);
      if (key == nullptr) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), key);
    }
    return list.release();
  });
}

PyObject* archive_iter(PyObject* self) {
  return entry([&]() -> PyObject* { return new_archive_iter_object(contents_of(self).archive); });
}

PyObject* archive_repr(PyObject* self) {
  return entry([&]() -> PyObject* {
    const ArchiveContents& c = contents_of(self);
    // The path is quoted, so the repr stays readable when the path itself contains spaces or
    // quotes.
    return new_str("<sorvane.Archive path=" + quoted(c.path) + " documents=" +
                   std::to_string(c.archive->doc_count()) + ">");
  });
}

PyObject* get_path(PyObject* self, void*) {
  return entry([&]() -> PyObject* { return new_str(contents_of(self).path); });
}

// Each stored field type maps to the matching built-in type object, and the result is a borrowed
// pointer. A value outside the four listed cases gives None.
PyObject* meta_type_object(archive::MetaType type) {
  switch (type) {
    case archive::MetaType::kStr: return reinterpret_cast<PyObject*>(&PyUnicode_Type);
    case archive::MetaType::kInt: return reinterpret_cast<PyObject*>(&PyLong_Type);
    case archive::MetaType::kFloat: return reinterpret_cast<PyObject*>(&PyFloat_Type);
    case archive::MetaType::kBool: return reinterpret_cast<PyObject*>(&PyBool_Type);
  }
  return Py_None;
}

PyObject* get_meta_schema(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    // None when the archive stores no schema; otherwise a dict that maps each field name, in
    // schema order, to str, int, float or bool.
    std::optional<archive::MetaSchema> schema = contents_of(self).archive->meta_schema();
    if (!schema) Py_RETURN_NONE;
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return nullptr;
    for (const archive::MetaField& field : *schema) {
      PyRef name = PyRef::steal(new_str(field.name));
      // PyDict_SetItem takes its own reference to the type object, so the borrowed result needs no
      // extra reference.
      if (!name || PyDict_SetItem(dict.get(), name.get(), meta_type_object(field.type)) < 0) return nullptr;
    }
    return dict.release();
  });
}

// Both attributes are read-only: neither has a setter.
PyGetSetDef getset[] = {
    {"path", get_path, nullptr, "The path the archive was opened with.", nullptr},
    {"meta_schema", get_meta_schema, nullptr, "The metadata fields and their types as a dict, or None.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The docstrings begin with "name($self, ...)\n--\n\n", the form CPython reads as the text
// signature for inspect and help.
PyMethodDef methods[] = {
    {"keys", archive_keys, METH_NOARGS, "keys($self)\n--\n\nEvery key, in archive order."},
    {"get", as_method(archive_get), kFastCallFlags,
     "get($self, key)\n--\n\nThe document stored under key, or None."},
    {"matching", as_method(archive_matching_entry), kFastCallFlags,
     "matching($self, selector)\n--\n\nThe keys of the documents that pass a Filter or match a selector, in archive order."},
    {"meta_table", archive_meta_table_entry, METH_NOARGS,
     "meta_table($self)\n--\n\nThe whole metadata table as an ArrowResult: the key, then one column per field."},
    {"scan_text", as_method(archive_scan_text_entry), kFastCallFlags,
     "scan_text($self, selector)\n--\n\n(key, texts of the matches) per document with a match, in archive order."},
    {"scan_attr", as_method(archive_scan_attr_entry), kFastCallFlags,
     "scan_attr($self, selector, name, *, skip_missing=False)\n--\n\n"
     "(key, attribute values of the matches) per document with a kept value, in archive order."},
    {"scan_count", as_method(archive_scan_count_entry), kFastCallFlags,
     "scan_count($self, selector, attr=None)\n--\n\n"
     "The number of matches over the whole archive (with attr, of matches carrying it)."},
    {"scan_table", as_method(archive_scan_table_entry), kFastCallFlags,
     "scan_table($self, selector, *, text=False, attrs=None, meta=None)\n--\n\n"
     "Every match as one row of an ArrowResult: key, then text, attribute and metadata columns."},
    {nullptr, nullptr, 0, nullptr},
};

// There is no init slot: __new__ opens the archive and builds the whole object, and len, in,
// indexing and iteration go through the mapping, sequence and iterator slots listed here.
PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(archive_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<ArchiveObject>)},
    {Py_mp_length, reinterpret_cast<void*>(archive_len)},
    {Py_sq_contains, reinterpret_cast<void*>(archive_contains)},
    {Py_mp_subscript, reinterpret_cast<void*>(archive_subscript)},
    {Py_tp_iter, reinterpret_cast<void*>(archive_iter)},
    {Py_tp_repr, reinterpret_cast<void*>(archive_repr)},
    {Py_tp_getset, getset},
    {Py_tp_methods, methods},
    {Py_tp_doc, const_cast<char*>(
                    "Archive(path)\n--\n\n"
                    "A read-only memory-mapped archive whose documents come back pre-parsed.")},
    {0, nullptr},
};

// The basic size is the whole ArchiveObject, so its C++ contents live inline after the Python
// header.
PyType_Spec type_spec = {"sorvane.Archive", sizeof(ArchiveObject), 0, kClassFlags, slots};

}  // namespace

// The type is created on the first call and cached in this static for later calls.
PyTypeObject* archive_type() {
  static PyTypeObject* type = nullptr;
  return cached_type(type, type_spec);
}

PyMethodDef open_function_def() {
  return {"open", as_method(open_entry), kFastCallFlags,
          "open(path)\n--\n\nOpen an archive file; the same as Archive(path)."};
}

// The document goes into a shared_ptr so the Python object holds it by shared ownership. The key
// is read from *doc before doc is moved into contents, which is why these two steps come in this
// order.
PyObject* load_document(const archive::ArchiveRef& archive, uint64_t i) {
  Result<archive::ArchiveDocument> opened = archive::open_document(archive, i);
  if (!opened.ok()) return raise_archive_error(opened.status());
  DocumentContents contents;
  auto doc = std::make_shared<const archive::ArchiveDocument>(std::move(opened).value());
  contents.key.emplace(archive::document_key(*doc));
  contents.archived = std::move(doc);
  return new_document_object(std::move(contents));
}

}  // namespace sorvane::py
