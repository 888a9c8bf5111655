#include "css/sibling_positions.h"

#include <string>

#include "common/invariant.h"

namespace sorvane::css {
namespace {

using dom::kNoNode;
using dom::NodeId;

// The direct counts may take one step per this many nodes of the document
// before the table is made.
constexpr uint32_t kNodesPerDirectStep = 16;

bool on_axis(const dom::NodeStoreView& nodes, NodeId n) { return !nodes.is_text_or_comment(n); }

[[noreturn]] void disagreeing_links(NodeId n) {
  invariant_failed("node " + std::to_string(n) + " has sibling links that disagree");
}

// The counts by walking both axes from n.
SiblingCounts count_directly(const dom::NodeStoreView& nodes, NodeId n, uint64_t& work) {
  SiblingCounts c;
  bool typed = on_axis(nodes, n);
  dom::HtmlTag type = typed ? nodes.node_kind(n) : dom::HtmlTag{};
  auto walk = [&](dom::Axis axis, uint32_t& all, uint32_t& same) {
    dom::AxisIter it(nodes, n, axis);
    for (NodeId s = it.next(); s != kNoNode; s = it.next()) {
      ++work;
      ++all;
      if (typed && nodes.node_kind(s) == type) ++same;
    }
  };
  walk(dom::Axis::kPrecedingSiblings, c.before, c.before_same_type);
  walk(dom::Axis::kFollowingSiblings, c.after, c.after_same_type);
  return c;
}

}  // namespace

SiblingCounts SiblingPositions::of(const dom::NodeStoreView& nodes, NodeId n, uint64_t& work) {
  if (known_.empty()) {
    if (counted_directly_ * kNodesPerDirectStep < nodes.node_count()) {
      uint64_t before = work;
      SiblingCounts c = count_directly(nodes, n, work);
      counted_directly_ += work - before + 1;
      return c;
    }
    known_.assign(nodes.node_count(), 0);
    counts_.resize(nodes.node_count());
    per_type_.assign(256, 0);
  }
  ++work;
  if (!known_[n]) fill_list(nodes, n, work);
  return counts_[n];
}

// Counts the sibling list of n from its head, along the next-sibling links.
// The counts hold for the axes only where each link back agrees with the
// link forward, as in every document the builder makes. A damaged archived
// document whose links disagree is refused here, as a link pointing the
// wrong way is: its counts would hold for neither axis, and counting its
// list afresh for every node of it would be quadratic.
void SiblingPositions::fill_list(const dom::NodeStoreView& nodes, NodeId n, uint64_t& work) {
  NodeId head = n;
  for (NodeId p = nodes.node_prev_sibling(head); p != kNoNode; p = nodes.node_prev_sibling(head)) {
    ++work;
    if (known_[p]) disagreeing_links(head);  // lists are filled whole
    head = p;
  }
  auto clear_types = [this] {
    for (uint8_t t : touched_types_) per_type_[t] = 0;
    touched_types_.clear();
  };
  uint32_t total = 0;
  NodeId last = kNoNode;
  for (NodeId s = head; s != kNoNode; s = nodes.node_next_sibling(s)) {
    ++work;
    if (nodes.node_prev_sibling(s) != last) {
      clear_types();
      disagreeing_links(s);
    }
    SiblingCounts& c = counts_[s];
    c.before = total;
    c.before_same_type = 0;
    if (on_axis(nodes, s)) {
      ++total;
      uint32_t& of_type = per_type_[nodes.node_kind(s)];
      if (of_type == 0) touched_types_.push_back(nodes.node_kind(s));
      c.before_same_type = of_type++;
    }
    last = s;
  }
  for (NodeId s = head; s != kNoNode; s = nodes.node_next_sibling(s)) {
    SiblingCounts& c = counts_[s];
    bool counted = on_axis(nodes, s);
    c.after = total - c.before - (counted ? 1 : 0);
    c.after_same_type = counted ? per_type_[nodes.node_kind(s)] - c.before_same_type - 1 : 0;
    known_[s] = 1;
  }
  clear_types();
  // Reached back from n but not forward from the head: a link back that no
  // link forward matches.
  if (!known_[n]) disagreeing_links(n);
}

}  // namespace sorvane::css
