// What the module exposes, in the order it is added.
#pragma once

#include <Python.h>

#include <span>

namespace sorvane::py {

struct ClassEntry {
  const char* name;
  PyTypeObject* (*type)();
};

// The classes that exist so far, in module order.
std::span<const ClassEntry> module_classes();
// The module functions, in module order.
std::span<PyMethodDef> module_functions();

}  // namespace sorvane::py
