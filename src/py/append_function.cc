// append(path, *, on_error="raise"): opens an existing archive for an
// in-place append and returns an ArchiveBuilder that writes into it.
#include "archive/append.h"
#include "py/archive_errors.h"
#include "py/archive_objects.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/functions.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

PyObject* append_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"path", "on_error"};
    static const Signature sig{"append()", names, 2, 1, 1};
    Bound<2> a;
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    PathArg path;
    if (!convert_param("path", [&] { return to_path(a[0], &path); })) return nullptr;
    CallText on_error_text;
    std::string_view on_error = "raise";
    if (a[1] != nullptr && !convert_param("on_error", [&] { return to_text(a[1], &on_error_text, &on_error); })) return nullptr;
    bool skip = false;
    if (!parse_on_error(on_error, &skip)) return nullptr;

    // From here the file is changed (recovery offset stored, any abandoned
    // tail cut off) and locked until the builder commits or is dropped.
    Result<archive::ArchiveAppender> opened = archive::append_archive_open(path.native);
    if (!opened.ok()) return raise_archive_error(opened.status());
    auto appender = std::make_unique<archive::ArchiveAppender>(std::move(opened).value());
    std::optional<archive::MetaSchema> schema;
    if (const archive::MetaSchema* loaded = appender->meta_schema()) schema = *loaded;
    BuilderContents contents{BorrowFlag{}, AppendingState{std::move(appender)}, std::move(path), std::move(schema),
                             skip, {}, platform::ProcessStamp{}};
    return reinterpret_cast<PyObject*>(new_object<BuilderObject>(builder_type(), std::move(contents)));
  });
}

}  // namespace

PyMethodDef append_function_def() {
  return {"append", as_method(append_entry), kFastCallFlags,
          "append(path, *, on_error=\"raise\")\n--\n\n"
          "Open an existing archive for appending; returns an ArchiveBuilder that commits back to it."};
}

}  // namespace sorvane::py
