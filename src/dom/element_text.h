// Derived strings of an element: its text, own text, simple selector and CSS path.
#pragma once

#include <string>

#include "dom/dom_view.h"

namespace sorvane::dom {

// The text nodes of n's subtree in document order, concatenated; text whose
// parent is script or style is left out unless n itself is one.
std::string element_text(const DomView& v, NodeId n);
void write_element_text(const DomView& v, NodeId n, std::string& out);

// The text children of n only.
std::string element_own_text(const DomView& v, NodeId n);

// Tag name, "#" and the first id, "." and each class name; nothing escaped.
std::string element_simple_selector(const DomView& v, NodeId n);
void write_simple_selector(const DomView& v, NodeId n, std::string& out);

// The simple selectors from the outermost ancestor down to n, joined by " > ";
// node 0 is left out.
std::string element_css_path(const DomView& v, NodeId n);

}  // namespace sorvane::dom
