// A compact text form of a document tree for test expectations:
//   div.a.b[id=x](p("text") <!--c-->) DOCTYPE[html=]
#pragma once

#include <string>

#include "dom/document.h"

namespace sorvane::dom::testing {

std::string dump_children(const DomDocument& doc, NodeId parent);
inline std::string dump(const DomDocument& doc) { return dump_children(doc, 0); }

}  // namespace sorvane::dom::testing
