// The CPython extension module `sorvane` (stable ABI, CPython 3.10+).
// Multi-phase initialisation: the one exec step adds __version__, the
// classes and the functions, each also listed in __all__.
#include "py/convert.h"
#include "py/module_parts.h"
#include "py/py_ref.h"

namespace sorvane::py {
namespace {

constexpr const char* kVersion = "0.1.1";

// Appends `name` to __all__ (created on first use), then sets the attribute.
bool add_name(PyObject* module, const char* name, PyObject* value) {
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  }
  PyRef text = PyRef::steal(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return false;
  return PyObject_SetAttrString(module, name, value) == 0;
}

// The classes are created once per process and kept for its life, so only
// the main interpreter may hold them: another interpreter of the process would
// share objects across interpreters, and it could be finalised while the types
// it created were still in use. The main interpreter's id is 0.
bool in_main_interpreter() {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == 0) return true;
  if (id < 0) return false;
  PyErr_SetString(PyExc_ImportError,
                  "sorvane cannot be imported in a subinterpreter: its types live once per "
                  "process; import it in the main interpreter");
  return false;
}

int module_exec(PyObject* module) {
  if (!PyModule_Check(module)) {
    fail_not_instance(module, "module");
    return -1;
  }
  if (!in_main_interpreter()) return -1;
  PyRef version = PyRef::steal(PyUnicode_FromString(kVersion));
  if (!version || !add_name(module, "__version__", version.get())) return -1;
  for (const ClassEntry& c : module_classes()) {
    PyTypeObject* type = c.type();
    if (type == nullptr || !add_name(module, c.name, reinterpret_cast<PyObject*>(type))) return -1;
  }
  PyRef module_name = PyRef::steal(PyUnicode_FromString("sorvane"));
  if (!module_name) return -1;
  for (PyMethodDef& def : module_functions()) {
    PyRef fn = PyRef::steal(PyCFunction_NewEx(&def, module, module_name.get()));
    if (!fn || !add_name(module, def.ml_name, fn.get())) return -1;
  }
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "sorvane",
    "Query pre-parsed HTML document archives (`.sorvane`) with CSS selectors.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace sorvane::py

PyMODINIT_FUNC PyInit_sorvane(void) { return PyModuleDef_Init(&sorvane::py::module_def); }
