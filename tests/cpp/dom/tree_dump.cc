/*
 * Renders a DomDocument as one line of text for test expectations. dump_list walks a parent's
 * children by first-child and next-sibling links and puts a single space between them. dump_node
 * writes one node: text as a quoted string, a comment inside comment markers, and an element as
 * its tag name followed by .class parts and [name=value] parts. An element with children then gets
 * a parenthesised list of them. The two functions call each other, so dump_node is declared ahead
 * of dump_list.
 */
#include "tree_dump.h"

#include "dom/names/names.h"

namespace sorvane::dom::testing {
namespace {

void dump_node(const DomDocument& doc, NodeId n, std::string& out);

void dump_list(const DomDocument& doc, NodeId parent, std::string& out) {
  NodeStoreView nodes = doc.nodes.view();
  bool first = true;
  // The sibling chain ends at kNoNode; a parent with no children yields nothing.
  for (NodeId c = nodes.node_first_child(parent); c != kNoNode; c = nodes.node_next_sibling(c)) {
    if (!first) out += ' ';
    first = false;
    dump_node(doc, c, out);
  }
}

void dump_node(const DomDocument& doc, NodeId n, std::string& out) {
  NodeStoreView nodes = doc.nodes.view();
  uint8_t raw = nodes.raw_kind(n);
  // Text and comment nodes keep only a span into doc.text, with an exclusive end, and get no class
  // or attribute part.
  if (raw == tag::kText || raw == tag::kComment) {
    TextSpan s = nodes.node_text_span(n);
    std::string t = doc.text.substr(s.start, s.end - s.start);
    out += raw == tag::kText ? "\"" + t + "\"" : "<!--" + t + "-->";
    return;
  }
  // Extended kinds keep their name in the identity heap, found through ext_tags by node and raw
  // kind; any other kind maps its raw value to a fixed HTML tag name.
  if (nodes.node_kind(n) == tag::kExtended) {
    out += doc.identities.heap.view().get(doc.ext_tags.view().name_id(n, raw));
  } else {
    out += html_tag_name(raw);
  }
  StringHeapView ids = doc.identities.heap.view();
  // A class run is a list of identity-heap ids, each printed as a dot and a name.
  for (uint16_t c : read_run(doc.class_runs, nodes.node_class_run(n))) {
    out += '.';
    out += ids.get(c);
  }
  AttrStoreView attrs = view_of(doc.attrs);
  for (uint16_t e : read_run(doc.attrs.runs, nodes.node_attr_run(n))) {
    AttrStoreView::Attr a = attrs.get(e, ids);
    out += '[';
    out += a.name;
    out += '=';
    out += a.value;
    out += ']';
  }
  // A leaf element gets no parentheses, so it prints as "p" and not "p()".
  if (nodes.node_first_child(n) != kNoNode) {
    out += '(';
    dump_list(doc, n, out);
    out += ')';
  }
}

}  // namespace

// Prints only the children of parent, never the parent itself; dump passes 0 to print the
// document's top-level nodes.
std::string dump_children(const DomDocument& doc, NodeId parent) {
  std::string out;
  dump_list(doc, parent, out);
  return out;
}

}  // namespace sorvane::dom::testing
