/*
 * Implements the matcher's memo and its search frames. MatchMemo packs a memo slot and a node into
 * one 64-bit key in an open-addressed table that doubles at half load. Alongside the table it
 * keeps per-slot records: the last failed region learnt, with its witness, and the last dead end.
 * ComplexFrame walks an anchor's ancestors or preceding siblings for the right-to-left search, and
 * RelativeFrame walks children, following siblings or a descendant range for a :has() item.
 */
#include "css/match_context.h"

namespace sorvane::css {
namespace {

// The slot goes in the high 32 bits and the node in the low ones: slot 3, node 10 gives 3 << 32 |
// 10 = 12884901898. Callers reject kNoMemo before a key is built, so no stored key has all-ones
// high bits and none can equal kEmpty.
uint64_t memo_key(uint32_t slot, dom::NodeId node) { return uint64_t{slot} << 32 | node; }

// The product's low bits mix poorly, so the shift brings higher bits into the range that
// find_slot's mask keeps.
size_t hash(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17); }

// Rightwards (the :has() direction) leads to children or following siblings, leftwards to
// ancestors or preceding siblings. Descendant and child share one axis; single_candidate is what
// narrows child to the first node.
dom::Axis candidate_axis(Combinator c, bool rightwards) {
  bool siblings = c == Combinator::kSubsequentSibling || c == Combinator::kNextSibling;
  if (rightwards) return siblings ? dom::Axis::kFollowingSiblings : dom::Axis::kChildren;
  return siblings ? dom::Axis::kPrecedingSiblings : dom::Axis::kAncestors;
}

// Child and next-sibling combinators take only the first node their axis offers.
bool single_candidate(Combinator c) { return c == Combinator::kChild || c == Combinator::kNextSibling; }

}  // namespace

// ---- memo ----

size_t MatchMemo::find_slot(uint64_t key) const {
  // Capacity is 256 doubled each time, always a power of two, so the mask works; load stays at
  // most half, so the probe always reaches either the key or an empty cell.
  size_t mask = keys_.size() - 1;
  size_t i = hash(key) & mask;
  while (keys_[i] != key && keys_[i] != kEmpty) i = (i + 1) & mask;
  return i;
}

MatchMemo::Value MatchMemo::recall(uint32_t slot, dom::NodeId node) const {
  return static_cast<Value>(recall_code(slot, node));
}

void MatchMemo::remember(uint32_t slot, dom::NodeId node, bool value) {
  remember_code(slot, node, static_cast<uint8_t>(value ? Value::kTrue : Value::kFalse));
}

uint8_t MatchMemo::recall_code(uint32_t slot, dom::NodeId node) const {
  // used_ == 0 also covers the table before its first grow, when keys_ is empty and the mask would
  // underflow. 0 reads as Value::kUnknown.
  if (used_ == 0 || slot == kNoMemo) return 0;
  size_t i = find_slot(memo_key(slot, node));
  return keys_[i] == kEmpty ? 0 : values_[i];
}

void MatchMemo::remember_code(uint32_t slot, dom::NodeId node, uint8_t code) {
  if (slot == kNoMemo) return;
  // Grows before inserting, so load never passes half. Example: the first call has used_ 0 and
  // size 0, and 2 > 0 allocates 256 cells; at used_ 128, 258 > 256 doubles the table to 512. It
  // grows even when the key is already present.
  if ((used_ + 1) * 2 > keys_.size()) grow();
  uint64_t key = memo_key(slot, node);
  size_t i = find_slot(key);
  if (keys_[i] == kEmpty) {
    keys_[i] = key;
    ++used_;
  }
  // A key already present keeps its cell and has its code overwritten.
  values_[i] = code;
}

void MatchMemo::grow() {
  std::vector<uint64_t> old_keys = std::move(keys_);
  std::vector<uint8_t> old_values = std::move(values_);
  // used_ is left as it is, since the rehash moves every entry and adds none.
  size_t capacity = old_keys.empty() ? 256 : old_keys.size() * 2;
  keys_.assign(capacity, kEmpty);
  values_.assign(capacity, 0);
  for (size_t i = 0; i < old_keys.size(); ++i) {
    if (old_keys[i] == kEmpty) continue;
    // find_slot now probes the new, larger keys_, so entries can land in different cells than
    // before.
    size_t j = find_slot(old_keys[i]);
    keys_[j] = old_keys[i];
    values_[j] = old_values[i];
  }
}

void MatchMemo::remember_failed_region(uint32_t slot, Combinator combinator, dom::NodeId node,
                                       dom::NodeId subtree_end, const dom::NodeStoreView& nodes) {
  if (slot == kNoMemo) return;
  Region r;
  // A descendant region is [node, subtree_end), which assumes a node's descendants follow it
  // contiguously in id order. A "~" region is the node and every later node under the same parent.
  if (combinator == Combinator::kDescendant) {
    r = Region{combinator, node, subtree_end, dom::kNoNode};
  } else if (combinator == Combinator::kSubsequentSibling) {
    r = Region{combinator, node, 0, nodes.node_parent(node)};
  } else {
    // Child and next-sibling failures record no region and leave the slot's previous one in place.
    return;
  }
  Region& kept = region(slot);
  // The witness shares the Region record, so it is carried over when the region is replaced.
  r.witness = kept.witness;
  kept = r;
}

MatchMemo::Region& MatchMemo::region(uint32_t slot) {
  // Regions added by the resize keep combinator kNone, which in_failed_region never matches.
  if (slot >= regions_.size()) regions_.resize(size_t{slot} + 1);
  return regions_[slot];
}

void MatchMemo::remember_dead_end(uint32_t slot, dom::NodeId node) {
  if (slot == kNoMemo) return;
  // New cells hold kNoNode, so dead_end reports none for slots that were never set.
  if (slot >= dead_ends_.size()) dead_ends_.resize(size_t{slot} + 1, dom::kNoNode);
  dead_ends_[slot] = node;
}

dom::NodeId MatchMemo::dead_end(uint32_t slot) const {
  return slot < dead_ends_.size() ? dead_ends_[slot] : dom::kNoNode;
}

void MatchMemo::remember_witness(uint32_t slot, dom::NodeId node) {
  if (slot != kNoMemo) region(slot).witness = node;
}

dom::NodeId MatchMemo::witness(uint32_t slot) const {
  return slot < regions_.size() ? regions_[slot].witness : dom::kNoNode;
}

bool MatchMemo::in_failed_region(uint32_t slot, dom::NodeId node, const dom::NodeStoreView& nodes) const {
  if (slot >= regions_.size()) return false;
  const Region& r = regions_[slot];
  switch (r.combinator) {
    // Example: a region for node 10 with subtree_end 15 covers nodes 10 to 14.
    case Combinator::kDescendant: return node >= r.first && node < r.end;
    case Combinator::kSubsequentSibling: return node >= r.first && nodes.node_parent(node) == r.parent;
    default: return false;
  }
}

// ---- search frames ----

ComplexFrame::ComplexFrame(const dom::NodeStoreView& nodes, uint32_t index, Combinator combinator,
                           dom::NodeId anchor, dom::NodeId stop_after)
    : index(index),
      combinator(combinator),
      anchor(anchor),
      stop_after(stop_after),
      axis(nodes, anchor, candidate_axis(combinator, false)),
      done(anchor == stop_after) {}

// Once done, no further candidates are offered. A level ends after its one candidate for child or
// next-sibling, or after reaching stop_after; the constructor already ends it when the anchor
// itself is stop_after.
dom::NodeId ComplexFrame::next_candidate() {
  if (done) return dom::kNoNode;
  dom::NodeId n = axis.next();
  done = single_candidate(combinator) || n == stop_after;
  current = n;
  return n;
}

RelativeFrame::RelativeFrame(const dom::NodeStoreView& nodes, uint32_t part, Combinator combinator,
                             dom::NodeId anchor, dom::NodeId subtree_end)
    : part(part),
      combinator(combinator),
      anchor(anchor),
      axis(nodes, anchor, candidate_axis(combinator, true)),
      range(combinator == Combinator::kDescendant ? dom::NodeRange{anchor + 1, subtree_end} : dom::NodeRange{0, 0}) {}

bool RelativeFrame::offers(dom::NodeId node, const dom::NodeStoreView& nodes) const {
  switch (combinator) {
    case Combinator::kDescendant: return node >= range.next && node < range.end;
    // A child candidate is a later node whose parent is the anchor; a "~" candidate is a later
    // node sharing the anchor's parent.
    case Combinator::kChild: return node > anchor && nodes.node_parent(node) == anchor;
    case Combinator::kSubsequentSibling: return node > anchor && nodes.node_parent(node) == nodes.node_parent(anchor);
    default: {
      // Next sibling: a copy of the axis is advanced so the frame's own iteration is untouched,
      // and only the first node it would offer counts.
      dom::AxisIter next = axis;
      return next.next() == node;
    }
  }
}

dom::NodeId RelativeFrame::next_candidate(const dom::NodeStoreView& nodes) {
  if (done) return dom::kNoNode;
  // Descendant candidates come from the range; next sibling marks the frame done so it yields just
  // one candidate.
  if (combinator == Combinator::kDescendant) return range.next_node(nodes);
  done = combinator == Combinator::kNextSibling;
  return axis.next();
}

}  // namespace sorvane::css
