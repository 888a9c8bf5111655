#include "py/module_parts.h"

#include "py/functions.h"
#include "py/objects.h"
#include "py/selector_arg.h"

namespace sorvane::py {

std::span<const ClassEntry> module_classes() {
  static const ClassEntry classes[] = {
      {"Document", document_type},
      {"Element", element_type},
      {"Selector", selector_type},
  };
  return classes;
}

std::span<PyMethodDef> module_functions() {
  static PyMethodDef functions[] = {
      parse_function_def(),
  };
  return functions;
}

}  // namespace sorvane::py
