// One parsed page in owned form. The stores are kept in this order because the
// archived record mirrors them field for field.
#pragma once

#include <string>
#include <vector>

#include "dom/attr_store.h"
#include "dom/ext_tags.h"
#include "dom/node_store.h"
#include "dom/string_heap.h"

namespace sorvane::dom {

inline constexpr uint32_t kMaxIdentities = 61'184;
inline constexpr size_t kMaxOpenElements = 8'192;

struct DomDocument {
  NodeStore nodes;
  AttrStore attrs;
  SymbolTable identities;
  std::vector<uint16_t> class_runs;
  ExtTags ext_tags;
  std::string text;
};

}  // namespace sorvane::dom
