// The instance layouts of Archive, ArchiveIter, ArchiveBuilder and Filter, and
// their creators.
#pragma once

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archive/append.h"
#include "archive/buffered_builder.h"
#include "archive/filter.h"
#include "archive/mapped_archive.h"
#include "archive/meta.h"
#include "platform/process.h"
#include "py/borrow.h"
#include "py/objects.h"
#include "py/path_arg.h"

namespace sorvane::py {

struct ArchiveContents {
  std::string path;  // display form, as the caller wrote it
  archive::ArchiveRef archive;
};

struct ArchiveObject {
  PyObject_HEAD
  ArchiveContents contents;
};

struct ArchiveIterContents {
  BorrowFlag borrow;
  archive::ArchiveRef archive;
  uint64_t next = 0;
};

struct ArchiveIterObject {
  PyObject_HEAD
  ArchiveIterContents contents;
};

// What an ArchiveBuilder holds between calls. The builder owns its in-memory
// documents until a write that passes its path checks consumes them.
struct BuildingState {
  archive::BufferedBuilder builder;
};
// Documents go straight into an existing file; dropping the appender without
// a commit leaves readers the old archive and releases the file's lock.
struct AppendingState {
  std::unique_ptr<archive::ArchiveAppender> appender;
};
struct WrittenState {};
using BuilderState = std::variant<BuildingState, AppendingState, WrittenState>;

struct BuilderContents {
  BorrowFlag borrow;
  BuilderState state;
  std::optional<PathArg> path;              // the construction path (append's path)
  std::optional<archive::MetaSchema> schema;  // converts meta dicts
  bool skip_over_capacity = false;          // on_error="skip"
  std::vector<std::string> skipped;
  // Its store threads, its file and its lock are this process's alone.
  platform::ProcessStamp made_in;
};

struct BuilderObject {
  PyObject_HEAD
  BuilderContents contents;
};

struct FilterContents {
  archive::Filter filter;
  std::string repr;
};

struct FilterObject {
  PyObject_HEAD
  FilterContents contents;
};

PyTypeObject* archive_type();
PyTypeObject* archive_iter_type();
PyTypeObject* builder_type();
PyTypeObject* filter_type();

PyObject* new_archive_iter_object(archive::ArchiveRef archive);

// The on_error argument of ArchiveBuilder and append(): exactly "raise" or
// "skip"; false with ValueError set for anything else.
bool parse_on_error(std::string_view text, bool* skip);

// Opens document i (below the document count) as a new Document; OSError
// when its record or bundle fails its checks.
PyObject* load_document(const archive::ArchiveRef& archive, uint64_t i);

// Document.meta: None for a parsed document or an archive without metadata,
// else a dict of every field in schema order.
PyObject* document_meta_dict(const DocumentContents& doc);

}  // namespace sorvane::py
