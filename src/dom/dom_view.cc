/*
 * Builds DomViews over owned documents and implements the single-node lookups, document-order
 * ranges and axis iterator declared with them. Ranges walk ids in order from next to end, and
 * subtree_range takes a node's descendants to be the ids from n + 1 up to following_node(n). Axes
 * follow parent, child and sibling links instead. Both skip text and comment nodes unless their
 * flags keep them.
 */
#include "dom/dom_view.h"

#include "common/invariant.h"
#include "dom/names/names.h"

namespace sorvane::dom {

DomView dom_view_from_document(const DomDocument& doc) {
  DomView v;
  v.attr_values = doc.attrs.values.view();
  v.attr_entries = doc.attrs.entries;
  v.attr_runs = doc.attrs.runs;
  // Setting attr_owner leaves attr_stored_entry_index empty: the owned store builds its sorted
  // index on first lookup, which is why doc must stay in place while the view lives.
  v.attr_owner = &doc.attrs;
  v.identities = doc.identities.view();
  v.class_runs = doc.class_runs;
  v.ext_tags = doc.ext_tags.view();
  v.nodes = doc.nodes.view();
  v.text = StringSource::plain(doc.text);
  return v;
}

DomView with_text(DomView view, StringSource text) {
  view.text = text;
  return view;
}

std::optional<std::string_view> node_text(const DomView& v, NodeId n) {
  if (!v.nodes.is_text_or_comment(n)) return std::nullopt;
  TextSpan span = v.nodes.node_text_span(n);
  return v.text.get(span.start, span.end);
}

std::string_view node_tag_name(const DomView& v, NodeId n) {
  uint8_t raw = v.nodes.raw_kind(n);
  // Known kinds and the bare kExtended byte read the tag table; any other raw byte of an extended
  // element, a slot code or the side-map byte, resolves to an identity string through ext_tags.
  if (v.nodes.node_kind(n) != tag::kExtended || raw == tag::kExtended) return html_tag_name(raw);
  return v.identities.heap.get(v.ext_tags.name_id(n, raw));
}

// ---- ranges ----

NodeRange nodes_after(const NodeStoreView& nodes, NodeId n) {
  // An n at or past the end gives the empty range {count, count} rather than a start beyond the
  // document.
  NodeId count = nodes.node_count();
  return NodeRange{n < count ? n + 1 : count, count};
}

NodeRange subtree_range(const NodeStoreView& nodes, NodeId n) {
  NodeId count = nodes.node_count();
  // Out-of-range n yields an empty range; for a node 4 whose following node is 9, the range offers
  // 5 to 8.
  if (n >= count) return NodeRange{count, count};
  return NodeRange{n + 1, nodes.following_node(n)};
}

NodeId NodeRange::next_node(const NodeStoreView& nodes) {
  while (next < end) {
    NodeId n = next++;
    // With both flags set every id is offered without reading its kind.
    if (keep_comments && keep_text) return n;
    uint8_t kind = nodes.raw_kind(n);
    if (kind == tag::kText && !keep_text) continue;
    if (kind == tag::kComment && !keep_comments) continue;
    return n;
  }
  return kNoNode;
}

// ---- axes ----

NodeId AxisIter::next() {
  while (current_ != kNoNode) {
    switch (axis_) {
      case Axis::kAncestors:
        current_ = nodes_->node_parent(current_);
        break;
      case Axis::kChildren:
        // The first step of the child axis goes to the first child; later steps move to the next
        // sibling of the node last reached, skipped nodes included.
        current_ = first_ ? nodes_->node_first_child(current_) : nodes_->node_next_sibling(current_);
        break;
      case Axis::kPrecedingSiblings:
        current_ = nodes_->node_prev_sibling(current_);
        break;
      case Axis::kFollowingSiblings:
        current_ = nodes_->node_next_sibling(current_);
        break;
    }
    first_ = false;
    // A skipped text or comment node stays current_, so the next pass steps on from it along the
    // same axis.
    if (current_ == kNoNode) break;
    uint8_t kind = nodes_->raw_kind(current_);
    if (kind == tag::kText && !keep_text_) continue;
    if (kind == tag::kComment && !keep_comments_) continue;
    return current_;
  }
  return kNoNode;
}

}  // namespace sorvane::dom
