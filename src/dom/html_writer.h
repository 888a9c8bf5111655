// Rendering a document, or the subtree of one node, back to HTML: compact
// (the markup alone) or pretty (line breaks and TAB indentation between
// block-level pieces, inline runs kept on one line, text white space tidied).
//
// Start node 0 renders the whole document (the children of node 0); any other
// node renders itself with its subtree.
#pragma once

#include <string>

#include "dom/dom_view.h"

namespace sorvane::dom {

// Append the rendering to `out`.
void write_html(const DomView& view, NodeId start, std::string& out);
void write_pretty_html(const DomView& view, NodeId start, std::string& out);

std::string to_html(const DomView& view, bool pretty, NodeId start);

}  // namespace sorvane::dom
