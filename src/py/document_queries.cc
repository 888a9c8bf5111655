#include "py/document_queries.h"

namespace sorvane::py {

PyMethodDef* method_table(std::vector<PyMethodDef>& storage, std::vector<PyMethodDef> defs) {
  storage = std::move(defs);
  storage.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  return storage.data();
}

template <class Target>
std::vector<PyMethodDef> query_method_defs() {
  return {};
}

template std::vector<PyMethodDef> query_method_defs<DocumentTarget>();
template std::vector<PyMethodDef> query_method_defs<ElementTarget>();

}  // namespace sorvane::py
