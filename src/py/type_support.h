// Heap types made from type descriptions, created once per process, and the allocation
// and release of instances whose C++ contents live inside the PyObject.
#pragma once

#include <Python.h>

#include <new>
#include <string_view>
#include <utility>

namespace sorvane::py {

// Flags of every class of the module. Instances hold C++ contents that only
// the module's own creators construct, so no class may have its attributes
// replaced from Python (a substituted `__new__` would make zero-filled
// instances) and instances may not change their `__class__`.
inline constexpr unsigned int kClassFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
// Flags of a class that Python code cannot call: the module makes its instances.
inline constexpr unsigned int kClassWithoutConstructorFlags = kClassFlags | Py_TPFLAGS_DISALLOW_INSTANTIATION;

// The type of `type_spec`, created on first use and kept for the life of the
// process (creation runs under the interpreter lock). Null with the error set
// when creation fails.
PyTypeObject* cached_type(PyTypeObject*& cell, PyType_Spec& type_spec);

// Sets the function or table of slot `id` in a type description's slot list (for tables
// that are only complete at first use).
void set_slot(PyType_Slot* slots, int id, void* value);

// A new instance of `type` whose `contents` member is move-constructed from
// `contents`; null with the error set (and `contents` released) on failure.
template <class Object, class Contents>
Object* new_object(PyTypeObject* type, Contents&& contents) {
  if (type == nullptr) return nullptr;
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* raw = alloc(type, 0);
  if (raw == nullptr) return nullptr;
  auto* object = reinterpret_cast<Object*>(raw);
  new (&object->contents) std::remove_reference_t<Contents>(std::forward<Contents>(contents));
  return object;
}

// tp_dealloc for an instance made by new_object.
template <class Object>
void dealloc_object(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  using Contents = decltype(Object::contents);
  reinterpret_cast<Object*>(self)->contents.~Contents();
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_fn(self);
  Py_DECREF(type);
}

// A new str from UTF-8 bytes; bytes that are not valid UTF-8 (only a damaged
// archive holds any) raise the internal-error exception.
PyObject* new_str(std::string_view utf8);

}  // namespace sorvane::py
