// The compact writer, and the entry that picks a writer.
#include "dom/html_writer.h"

#include "dom/html_escape.h"
#include "dom/html_markup.h"
#include "dom/tree_walk.h"

namespace sorvane::dom {

// Walks the subtree once. Each Enter event writes the node's text, comment, doctype or start tag,
// and each Exit event writes an end tag unless the kind's traits mark it as having none, so
// nothing is added between pieces.
void write_html(const DomView& view, NodeId start, std::string& out) {
  ContentDepths depths;
  TreeWalk walk(view.nodes, start);
  WalkEvent e;
  while (walk.next(e)) {
    HtmlTag kind = view.nodes.node_kind(e.node);
    if (!e.enter) {
      depths.exit(kind);
      if (!(markup_traits(kind) & markup_trait::kNoEndTag)) write_end_tag(out, view, e.node);
      continue;
    }
    switch (kind) {
      case tag::kText: {
        std::string_view text = *node_text(view, e.node);
        // Inside an open script or style element outside svg and math, text goes out as stored;
        // anywhere else it is escaped.
        if (depths.raw_text()) {
          out += text;
        } else {
          append_escaped_text(out, text);
        }
        break;
      }
      case tag::kComment:
        write_comment(out, *node_text(view, e.node));
        break;
      case tag::kDoctype:
        write_doctype(out, view, e.node);
        break;
      default:
        // Entering before the start tag is written lets the element's own text children see the
        // raw-text state.
        depths.enter(kind);
        write_start_tag(out, view, e.node, kind);
    }
  }
}

std::string to_html(const DomView& view, bool pretty, NodeId start) {
  std::string out;
  if (pretty) {
    write_pretty_html(view, start, out);
  } else {
    write_html(view, start, out);
  }
  return out;
}

}  // namespace sorvane::dom
