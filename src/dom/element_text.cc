/*
 * Derives strings from an element: concatenated subtree text, the text of its direct children, a
 * simple selector and an ancestor path. Subtree text walks the subtree's id range in document
 * order, while own text follows the child axis. Selectors are appended into one output string, so
 * the path reuses write_simple_selector for each ancestor.
 */
#include "dom/element_text.h"

#include <vector>

#include "dom/element_attrs.h"
#include "dom/names/names.h"

namespace sorvane::dom {
namespace {

bool is_script_or_style(uint8_t kind) { return kind == tag::kScript || kind == tag::kStyle; }

}  // namespace

void write_element_text(const DomView& v, NodeId n, std::string& out) {
  // When n is itself script or style, take_all bypasses the parent check for every text node below
  // it.
  bool take_all = is_script_or_style(v.nodes.raw_kind(n));
  NodeRange range = subtree_range(v.nodes, n);
  range.keep_text = true;
  // Consecutive text nodes usually share a parent: look its kind up once.
  NodeId last_parent = kNoNode;
  bool last_parent_skipped = false;
  for (NodeId c = range.next_node(v.nodes); c != kNoNode; c = range.next_node(v.nodes)) {
    // keep_text lets text nodes through, but the range still offers elements, which are skipped
    // here.
    if (v.nodes.raw_kind(c) != tag::kText) continue;
    if (!take_all) {
      NodeId parent = v.nodes.node_parent(c);
      if (parent != last_parent) {
        last_parent = parent;
        // Only the direct parent is tested: a text node whose parent is some other element is
        // taken even if a script or style is further up.
        last_parent_skipped = parent != kNoNode && is_script_or_style(v.nodes.raw_kind(parent));
      }
      if (last_parent_skipped) continue;
    }
    TextSpan span = v.nodes.node_text_span(c);
    out += v.text.get(span.start, span.end);
  }
}

std::string element_text(const DomView& v, NodeId n) {
  std::string out;
  write_element_text(v, n, out);
  return out;
}

std::string element_own_text(const DomView& v, NodeId n) {
  std::string out;
  // Text and comment nodes have no children, so they return empty at once.
  if (v.nodes.is_text_or_comment(n)) return out;
  AxisIter children(v.nodes, n, Axis::kChildren, /*keep_text=*/true);
  for (NodeId c = children.next(); c != kNoNode; c = children.next()) {
    if (v.nodes.raw_kind(c) != tag::kText) continue;
    TextSpan span = v.nodes.node_text_span(c);
    out += v.text.get(span.start, span.end);
  }
  return out;
}

void write_simple_selector(const DomView& v, NodeId n, std::string& out) {
  out += node_tag_name(v, n);
  if (std::optional<std::string_view> id = element_id_value(v, n)) {
    out += '#';
    out += *id;
  }
  for_each_class_name(v, n, [&](std::string_view name) {
    out += '.';
    out += name;
  });
}

std::string element_simple_selector(const DomView& v, NodeId n) {
  std::string out;
  write_simple_selector(v, n, out);
  return out;
}

std::string element_css_path(const DomView& v, NodeId n) {
  std::vector<NodeId> chain;
  // Collects n and its ancestors, stopping before node 0 or at kNoNode; for node 7 whose parent 3
  // has parent 0, chain is {7, 3} and is written reversed as the selector of 3, " > ", then that
  // of 7.
  for (NodeId a = n; a != kNoNode && a != 0; a = v.nodes.node_parent(a)) chain.push_back(a);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += " > ";
    write_simple_selector(v, *it, out);
  }
  return out;
}

}  // namespace sorvane::dom
