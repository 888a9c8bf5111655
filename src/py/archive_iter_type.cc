// ArchiveIter: iterates over an archive's documents in archive order. It
// holds the archive itself, so it outlives the Archive it came from.
#include "py/archive_objects.h"
#include "py/entry.h"
#include "py/type_support.h"

namespace sorvane::py {
namespace {

ArchiveIterContents& contents_of(PyObject* self) {
  return reinterpret_cast<ArchiveIterObject*>(self)->contents;
}

PyObject* iter_self(PyObject* self) {
  return entry([&]() -> PyObject* {
    Borrow access(contents_of(self).borrow);
    if (!access.shared()) return nullptr;
    Py_INCREF(self);
    return self;
  });
}

PyObject* iter_next(PyObject* self) {
  return entry([&]() -> PyObject* {
    ArchiveIterContents& it = contents_of(self);
    Borrow access(it.borrow);
    if (!access.exclusive()) return nullptr;
    if (it.next >= it.archive->doc_count()) return nullptr;  // the end: no exception set
    // A document that fails its checks raises and leaves the position, so
    // the next call tries it again.
    PyObject* doc = load_document(it.archive, it.next);
    if (doc != nullptr) ++it.next;
    return doc;
  });
}

PyType_Slot slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<ArchiveIterObject>)},
    {Py_tp_iter, reinterpret_cast<void*>(iter_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(iter_next)},
    {Py_tp_doc, const_cast<char*>("Iterator over an archive's documents.")},
    {0, nullptr},
};

PyType_Spec type_spec = {
    "sorvane.ArchiveIter",
    sizeof(ArchiveIterObject),
    0,
    kClassWithoutConstructorFlags,
    slots,
};

}  // namespace

PyTypeObject* archive_iter_type() {
  static PyTypeObject* type = nullptr;
  return cached_type(type, type_spec);
}

PyObject* new_archive_iter_object(archive::ArchiveRef archive) {
  return reinterpret_cast<PyObject*>(
      new_object<ArchiveIterObject>(archive_iter_type(), ArchiveIterContents{BorrowFlag{}, std::move(archive), 0}));
}

}  // namespace sorvane::py
