// Document.meta of an archived document: its metadata row as a dict.
#include "py/archive_objects.h"
#include "py/py_ref.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

PyObject* meta_value_object(const std::optional<archive::MetaValue>& value) {
  if (!value) Py_RETURN_NONE;
  switch (value->index()) {
    case 0: return new_str(std::get<std::string_view>(*value));
    case 1: return PyLong_FromLongLong(std::get<int64_t>(*value));
    case 2: return PyFloat_FromDouble(std::get<double>(*value));
    default: return PyBool_FromLong(std::get<bool>(*value));
  }
}

}  // namespace

PyObject* document_meta_dict(const DocumentContents& doc) {
  if (!doc.archived) Py_RETURN_NONE;
  const archive::MappedArchive& archive = doc.archived->archive();
  const std::optional<archive::MetaTableView>& table = archive.meta_table();
  if (!table) Py_RETURN_NONE;
  std::optional<archive::MetaSchema> schema = archive.meta_schema();
  if (!schema) Py_RETURN_NONE;
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  for (size_t j = 0; j < schema->size(); ++j) {
    // meta_cell reads a text that is not valid UTF-8 as null.
    PyRef name = PyRef::steal(new_str((*schema)[j].name));
    PyRef value = PyRef::steal(meta_value_object(archive::meta_cell(table->column(j), doc.archived->index())));
    if (!name || !value || PyDict_SetItem(dict.get(), name.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

}  // namespace sorvane::py
