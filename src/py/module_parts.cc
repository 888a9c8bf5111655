/*
 * Lists, in module order, what module_exec adds to the module: each class as a name with a
 * function that returns its type, and the method definitions of the three module functions.
 */
#include "py/module_parts.h"

#include "py/archive_objects.h"
#include "py/arrow_result.h"
#include "py/functions.h"
#include "py/objects.h"
#include "py/selector_arg.h"

namespace sorvane::py {

std::span<const ClassEntry> module_classes() {
  // The types are not created here; module_exec calls each function as it adds that class.
  static const ClassEntry classes[] = {
      {"Archive", archive_type},
      {"ArchiveBuilder", builder_type},
      {"ArchiveIter", archive_iter_type},
      {"ArrowResult", arrow_result_type},
      {"Document", document_type},
      {"Element", element_type},
      {"Filter", filter_type},
      {"Selector", selector_type},
  };
  return classes;
}

std::span<PyMethodDef> module_functions() {
  // Static storage is needed because module_exec passes each entry's address to PyCFunction_NewEx,
  // and the function objects keep that pointer.
  static PyMethodDef functions[] = {
      parse_function_def(),
      open_function_def(),
      append_function_def(),
  };
  return functions;
}

}  // namespace sorvane::py
