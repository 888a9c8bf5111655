// The CPython extension module `sorvane` (stable ABI, CPython 3.10+).
// Multi-phase initialisation: the one exec step fills the module.
#include <Python.h>

namespace {

constexpr const char* kVersion = "0.1.1";

int sorvane_exec(PyObject* module) {
  if (PyModule_AddStringConstant(module, "__version__", kVersion) < 0) return -1;
  PyObject* all = Py_BuildValue("[s]", "__version__");
  if (all == nullptr) return -1;
  if (PyModule_AddObject(module, "__all__", all) < 0) {
    Py_DECREF(all);
    return -1;
  }
  return 0;
}

PyModuleDef_Slot sorvane_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(sorvane_exec)},
    {0, nullptr},
};

PyModuleDef sorvane_module = {
    PyModuleDef_HEAD_INIT,
    "sorvane",
    "Store and query large collections of HTML pages.",
    0,
    nullptr,
    sorvane_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_sorvane(void) { return PyModuleDef_Init(&sorvane_module); }
