// ArchiveBuilder: collects parsed documents in memory and writes them as a new
// archive file, or (made by append()) writes them straight into an existing
// archive and commits it in place; also a context manager that writes on a
// clean exit.
#include "archive/append.h"
#include "dom/parse.h"
#include "py/archive_errors.h"
#include "py/archive_objects.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/meta_args.h"
#include "py/object_args.h"
#include "py/path_components.h"
#include "py/quoted_text.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

BuilderContents& contents_of(PyObject* self) { return reinterpret_cast<BuilderObject*>(self)->contents; }

PyObject* raise_written() { return raise(PyExc_RuntimeError, "archive already written"); }

// False, with RuntimeError set, in a forked child that inherited the builder
// with its writer: the child has a copy of its memory but not its store
// threads, which it would wait on for ever, and its file and lock are the
// parent's.
bool usable_in_this_process(const BuilderContents& b) {
  if (std::holds_alternative<WrittenState>(b.state) || b.made_in.is_current()) return true;
  raise(PyExc_RuntimeError,
        "ArchiveBuilder belongs to the process that made it; a forked child cannot use it (make a new one in the "
        "child)");
  return false;
}

PyObject* builder_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"path", "on_error", "meta_schema"};
    static const Signature sig{"ArchiveBuilder.__new__()", names, 3, 1, 0};
    Bound<3> a;
    if (!bind_tuple(sig, args, kwargs, a.data())) return nullptr;
    std::optional<PathArg> path;
    if (a[0] != nullptr && a[0] != Py_None) {
      if (!convert_param("path", [&] { return to_path(a[0], &path.emplace()); })) return nullptr;
    }
    CallText on_error_text;
    std::string_view on_error = "raise";
    if (a[1] != nullptr && !convert_param("on_error", [&] { return to_text(a[1], &on_error_text, &on_error); })) return nullptr;
    PyObject* schema_dict = nullptr;
    if (a[2] != nullptr && a[2] != Py_None) {
      if (!convert_param("meta_schema", [&] { return to_dict(a[2], &schema_dict); })) return nullptr;
    }
    BuilderContents contents{BorrowFlag{}, BuildingState{}, std::move(path), std::nullopt, false, {},
                             platform::ProcessStamp{}};
    if (!parse_on_error(on_error, &contents.skip_over_capacity)) return nullptr;
    if (schema_dict != nullptr) {
      archive::MetaSchema schema;
      if (!meta_schema_from_dict(schema_dict, &schema)) return nullptr;
      contents.schema = schema;
      archive::BufferedBuilder& builder = std::get<BuildingState>(contents.state).builder;
      Status declared = archive::set_meta_schema(builder, std::move(schema));
      if (!declared.ok()) return raise_archive_value_error(declared);
    }
    return reinterpret_cast<PyObject*>(new_object<BuilderObject>(type, std::move(contents)));
  });
}

// The meta parameter: a dict, or null when absent or None; false with the error set.
bool convert_meta(PyObject* value, PyObject** dict) {
  *dict = nullptr;
  if (value == nullptr || value == Py_None) return true;
  return convert_param("meta", [&] { return to_dict(value, dict); });
}

// Writes one document into the file being appended to. An add given a row
// fails with ValueError, write failures included; one without, with OSError.
PyObject* add_to_appender(archive::ArchiveAppender& appender, std::string key, dom::DomDocument doc,
                          std::optional<OwnedMetaRow>& row) {
  if (!row) {
    Result<bool> added = archive::writer_add(appender, std::move(key), std::move(doc));
    if (!added.ok()) return raise_archive_error(added.status());
    Py_RETURN_NONE;
  }
  Result<bool> added = archive::writer_add_with_meta(appender, std::move(key), std::move(doc), std::move(row->row));
  if (!added.ok()) return raise_archive_value_error(added.status());
  Py_RETURN_NONE;
}

// Hands one parsed document to the builder's state. The first document
// under a key wins; a later one is dropped without a report.
PyObject* add_to_builder_state(BuilderContents& b, std::string key, dom::DomDocument doc,
                               std::optional<OwnedMetaRow>& row) {
  if (auto* appending = std::get_if<AppendingState>(&b.state)) {
    return add_to_appender(*appending->appender, std::move(key), std::move(doc), row);
  }
  archive::BufferedBuilder& builder = std::get<BuildingState>(b.state).builder;
  if (!row) {
    archive::builder_add(builder, std::move(key), std::move(doc));
    Py_RETURN_NONE;
  }
  Status added = archive::builder_add_with_meta(builder, std::move(key), std::move(doc), std::move(row->row));
  if (!added.ok()) return raise_archive_value_error(added);
  Py_RETURN_NONE;
}

// The body shared by add and add_document once the document is known:
// `make_doc` gives the document, or false with the error set.
template <class MakeDoc>
PyObject* add_body(PyObject* self, std::string_view key, PyObject* meta_dict, MakeDoc make_doc) {
  BuilderContents& b = contents_of(self);
  std::optional<OwnedMetaRow> row;
  if (meta_dict != nullptr && !meta_row_from_dict(meta_dict, b.schema ? &*b.schema : nullptr, &row.emplace())) {
    return nullptr;
  }
  if (std::holds_alternative<WrittenState>(b.state)) return raise_written();
  std::optional<dom::DomDocument> doc;
  if (!make_doc(&doc)) return nullptr;
  if (!doc) Py_RETURN_NONE;  // skipped
  return add_to_builder_state(b, std::string(key), std::move(*doc), row);
}

PyObject* builder_add(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"key", "html", "meta"};
    static const Signature sig{"ArchiveBuilder.add()", names, 3, 2, 2};
    Bound<3> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    BuilderContents& b = contents_of(self);
    Borrow access(b.borrow);
    if (!access.exclusive() || !usable_in_this_process(b)) return nullptr;
    CallText key_text, html_text;
    std::string_view key, html;
    PyObject* meta = nullptr;
    if (!convert_param("key", [&] { return to_text(a[0], &key_text, &key); })) return nullptr;
    if (!convert_param("html", [&] { return to_text(a[1], &html_text, &html); })) return nullptr;
    if (!convert_meta(a[2], &meta)) return nullptr;
    return add_body(self, key, meta, [&](std::optional<dom::DomDocument>* doc) {
      Result<dom::DomDocument> parsed = dom::parse_document(html, dom::InputEncoding::kValidUtf8);
      if (parsed.ok()) {
        doc->emplace(std::move(parsed).value());
        return true;
      }
      if (parsed.status().code() == Code::kCapacity && b.skip_over_capacity) {
        b.skipped.emplace_back(key);
        return true;
      }
      raise_status(parsed.status());
      return false;
    });
  });
}

PyObject* builder_add_document(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"key", "doc", "meta"};
    static const Signature sig{"ArchiveBuilder.add_document()", names, 3, 2, 2};
    Bound<3> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    BuilderContents& b = contents_of(self);
    Borrow access(b.borrow);
    if (!access.exclusive() || !usable_in_this_process(b)) return nullptr;
    CallText key_text;
    std::string_view key;
    PyObject* doc_object = nullptr;
    PyObject* meta = nullptr;
    if (!convert_param("key", [&] { return to_text(a[0], &key_text, &key); })) return nullptr;
    if (!convert_param("doc", [&] { return to_instance(a[1], document_type(), "Document", &doc_object); })) {
      return nullptr;
    }
    if (!convert_meta(a[2], &meta)) return nullptr;
    PyRef held = PyRef::borrow(doc_object);  // meta conversion below may run Python code
    return add_body(self, key, meta, [&](std::optional<dom::DomDocument>* doc) {
      const DocumentContents& source = reinterpret_cast<DocumentObject*>(held.get())->contents;
      if (source.archived) {
        raise(PyExc_TypeError,
              "document is archive-backed (its text lives in shared bundle storage); use add(key, "
              "doc.to_html()) to copy it into a new archive");
        return false;
      }
      doc->emplace(*source.parsed);  // a deep copy: the Document keeps its own
      return true;
    });
  });
}

// Commits an append: the new tables and trailer at the end of its own file.
// Only a path naming that file, written alike by its components, is taken.
PyObject* commit_append(BuilderContents& b, const std::optional<PathArg>& given) {
  if (given && !same_path_components(given->native, b.path->native)) {
    return raise(PyExc_ValueError, "append() commits back to its own file; call write() without a path");
  }
  BuilderState taken = std::exchange(b.state, WrittenState{});
  // Success or not, the appender is gone afterwards and the file unlocked.
  Status committed = archive::finish_writer(std::move(*std::get<AppendingState>(taken).appender));
  if (!committed.ok()) return raise_archive_error(committed);
  Py_RETURN_NONE;
}

// The commit shared by write() and a clean __exit__. A refused path leaves
// the builder as it was; past the path checks it is consumed whatever the
// outcome.
PyObject* commit_builder(BuilderContents& b, const std::optional<PathArg>& given) {
  if (std::holds_alternative<WrittenState>(b.state)) return raise_written();
  if (std::holds_alternative<AppendingState>(b.state)) return commit_append(b, given);
  const std::optional<PathArg>& target = given ? given : b.path;
  if (!target) return raise(PyExc_ValueError, "no path: pass write(path) or construct ArchiveBuilder(path)");
  BuilderState taken = std::exchange(b.state, WrittenState{});
  Status written = archive::write_new_archive(std::move(std::get<BuildingState>(taken).builder), target->native);
  if (!written.ok()) return raise_archive_error(written);
  Py_RETURN_NONE;
}

PyObject* builder_write(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"path"};
    static const Signature sig{"ArchiveBuilder.write()", names, 1, 1, 0};
    Bound<1> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    BuilderContents& b = contents_of(self);
    Borrow access(b.borrow);
    if (!access.exclusive() || !usable_in_this_process(b)) return nullptr;
    std::optional<PathArg> path;
    if (a[0] != nullptr && a[0] != Py_None) {
      if (!convert_param("path", [&] { return to_path(a[0], &path.emplace()); })) return nullptr;
    }
    return commit_builder(b, path);
  });
}

PyObject* builder_enter(PyObject* self, PyObject*) {
  return entry([&]() -> PyObject* {
    BuilderContents& b = contents_of(self);
    Borrow access(b.borrow);
    if (!access.try_shared()) return raise_internal("Already mutably borrowed: ArchiveBuilder is in use");
    if (!b.path) {
      return raise(PyExc_ValueError,
                   "ArchiveBuilder used as a context manager needs a path: ArchiveBuilder('out.sorvane')");
    }
    Py_INCREF(self);
    return self;
  });
}

PyObject* builder_exit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"exc_type", "exc", "tb"};
    static const Signature sig{"ArchiveBuilder.__exit__()", names, 3, 3, 3};
    Bound<3> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    BuilderContents& b = contents_of(self);
    Borrow access(b.borrow);
    if (!access.exclusive()) return nullptr;
    if (a[0] == Py_None) {
      if (!usable_in_this_process(b)) return nullptr;
      PyRef done = PyRef::steal(commit_builder(b, std::nullopt));
      if (!done) return nullptr;
    }
    Py_RETURN_FALSE;
  });
}

PyObject* get_skipped(PyObject* self, void*) {
  return entry([&]() -> PyObject* {
    BuilderContents& b = contents_of(self);
    Borrow access(b.borrow);
    if (!access.shared()) return nullptr;
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(b.skipped.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < b.skipped.size(); ++i) {
      PyObject* key = new_str(b.skipped[i]);
      if (key == nullptr) return nullptr;
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), key);
    }
    return list.release();
  });
}

PyGetSetDef getset[] = {
    {"skipped", get_skipped, nullptr, "Keys of the documents skipped for exceeding the capacity.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef methods[] = {
    {"add", as_method(builder_add), kFastCallFlags,
     "add($self, key, html, *, meta=None)\n--\n\nParse html and add it under key."},
    {"add_document", as_method(builder_add_document), kFastCallFlags,
     "add_document($self, key, doc, *, meta=None)\n--\n\nAdd a copy of a parsed Document under key."},
    {"write", as_method(builder_write), kFastCallFlags,
     "write($self, path=None)\n--\n\nWrite the archive (to path, or the path given at construction)."},
    {"__enter__", builder_enter, METH_NOARGS, "__enter__($self)\n--\n\nThe builder itself."},
    {"__exit__", as_method(builder_exit), kFastCallFlags,
     "__exit__($self, exc_type, exc, tb)\n--\n\nWrite the archive unless the block raised."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(builder_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<BuilderObject>)},
    {Py_tp_getset, getset},
    {Py_tp_methods, methods},
    {Py_tp_doc, const_cast<char*>(
                    "ArchiveBuilder(path=None, *, on_error=\"raise\", meta_schema=None)\n--\n\n"
                    "Builds an archive from HTML strings or parsed documents.")},
    {0, nullptr},
};

PyType_Spec type_spec = {"sorvane.ArchiveBuilder", sizeof(BuilderObject), 0, kClassFlags, slots};

}  // namespace

bool parse_on_error(std::string_view text, bool* skip) {
  if (text == "raise" || text == "skip") {
    *skip = text == "skip";
    return true;
  }
  raise(PyExc_ValueError, "on_error must be 'raise' or 'skip', got " + quoted(text));
  return false;
}

PyTypeObject* builder_type() {
  static PyTypeObject* type = nullptr;
  return cached_type(type, type_spec);
}

}  // namespace sorvane::py
