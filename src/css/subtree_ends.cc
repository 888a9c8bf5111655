#include "css/subtree_ends.h"

namespace sorvane::css {
namespace {

// As for the sibling positions: direct climbs may take one step per this
// many nodes of the document before the table is made.
constexpr uint32_t kNodesPerDirectStep = 16;

}  // namespace

dom::NodeId SubtreeEnds::end(const dom::NodeStoreView& nodes, dom::NodeId n, uint64_t& work) {
  bool table = !ends_.empty();
  if (!table && climbed_directly_ * kNodesPerDirectStep >= nodes.node_count()) {
    ends_.assign(nodes.node_count(), 0);
    table = true;
  }
  dom::NodeId result = nodes.node_count();
  climbed_.clear();
  // Climbs as following_node does; the links are checked as they are followed.
  for (dom::NodeId current = n; current != dom::kNoNode; current = nodes.node_parent(current)) {
    ++work;
    if (table && ends_[current] != 0) {
      result = ends_[current];
      break;
    }
    climbed_.push_back(current);
    dom::NodeId next = nodes.node_next_sibling(current);
    if (next != dom::kNoNode) {
      result = next;
      break;
    }
  }
  if (table) {
    for (dom::NodeId c : climbed_) ends_[c] = result;
  } else {
    climbed_directly_ += climbed_.size();
  }
  return result;
}

}  // namespace sorvane::css
