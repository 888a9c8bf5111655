// Metadata arguments of ArchiveBuilder: the meta_schema dict of the
// constructor and the meta dict of add and add_document.
#pragma once

#include <Python.h>

#include <deque>
#include <string>

#include "archive/meta.h"
#include "py/py_ref.h"

namespace sorvane::py {

// The fields of a meta_schema dict, in its iteration order; false with
// TypeError or ValueError set (a non-str name, the name "key" in any case, a
// repeated name, a value that is not exactly str, int, float or bool, or no
// field at all).
bool meta_schema_from_dict(PyObject* dict, archive::MetaSchema* out);

// A metadata row in schema order. Its texts are owned by the row, so it
// stays valid whatever the caller's objects do afterwards.
struct OwnedMetaRow {
  archive::MetaRow row;
  std::deque<std::string> texts;
};

// The row of a meta dict; false with TypeError or ValueError set. `schema`
// is null for a builder made without one.
bool meta_row_from_dict(PyObject* dict, const archive::MetaSchema* schema, OwnedMetaRow* out);

}  // namespace sorvane::py
