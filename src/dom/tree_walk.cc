#include "dom/tree_walk.h"

#include <algorithm>

#include "common/invariant.h"

namespace sorvane::dom {

namespace {
constexpr uint64_t kEnteredBit = uint64_t{1} << 48;
constexpr uint32_t kMaxDepth = 0xFFFF;
}  // namespace

uint64_t TreeWalk::entry(NodeId node, uint32_t depth, bool entered) {
  // The parser caps nesting at 8,192; only a damaged archived tree gets here.
  if (depth > kMaxDepth) invariant_failed("tree walk deeper than 65,535 levels");
  return uint64_t{node} | (uint64_t{depth} << 32) | (entered ? kEnteredBit : 0);
}

TreeWalk::TreeWalk(const NodeStoreView& nodes, NodeId start) : nodes_(nodes) {
  if (start != 0) {
    push(entry(start, 0, false));
    return;
  }
  NodeId first = nodes_.node_first_child(0);
  if (first == kNoNode) return;
  // Node 0 stays at the bottom so that its children's siblings are followed.
  push(entry(0, 0, true));
  push(entry(first, 0, false));
}

void TreeWalk::grow() {
  bool was_local = data_ == local_.data();
  capacity_ *= 2;
  spilled_.resize(capacity_);  // keeps the entries once they live here
  if (was_local) std::copy(local_.begin(), local_.begin() + size_, spilled_.begin());
  data_ = spilled_.data();
}

bool TreeWalk::next(WalkEvent& event) {
  if (size_ == 0) return false;
  uint64_t top = data_[--size_];
  NodeId node = static_cast<NodeId>(top);
  uint32_t depth = static_cast<uint16_t>(top >> 32);
  if ((top & kEnteredBit) == 0) {
    push(top | kEnteredBit);
    // Text and comment nodes have no child link to follow.
    NodeId child = nodes_.node_first_child(node);
    if (child != kNoNode) push(entry(child, depth + 1, false));
    event = {node, static_cast<uint16_t>(depth), true};
    return true;
  }
  if (node == 0) {
    size_ = 0;
    return false;
  }
  // The bottom entry is the start node: its siblings lie outside the walk.
  if (size_ != 0) {
    NodeId sibling = nodes_.node_next_sibling(node);
    if (sibling != kNoNode) push(entry(sibling, depth, false));
  }
  event = {node, static_cast<uint16_t>(depth), false};
  return true;
}

}  // namespace sorvane::dom
