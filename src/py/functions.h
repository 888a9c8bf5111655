// The module functions.
#pragma once

#include <Python.h>

namespace sorvane::py {

PyMethodDef parse_function_def();
PyMethodDef open_function_def();
PyMethodDef append_function_def();

}  // namespace sorvane::py
