// Where the subtree of a node ends (NodeStoreView::following_node), for the
// searches over descendants. Finding it climbs to the nearest ancestor with
// a next sibling, so asking it of every node of a deep chain is quadratic;
// here every node climbed past learns the same answer, and each is climbed
// past once. As with the sibling positions, the table (one id per node) is
// made only once direct climbs have taken a sixteenth as many steps as the
// document has nodes, so a single match never pays for it.
#pragma once

#include <cstdint>
#include <vector>

#include "dom/dom_view.h"

namespace sorvane::css {

class SubtreeEnds {
 public:
  // One past the last descendant of n. `work` grows by the nodes climbed past.
  dom::NodeId end(const dom::NodeStoreView& nodes, dom::NodeId n, uint64_t& work);
  // The descendants of n, as dom::subtree_range gives them.
  dom::NodeRange descendants(const dom::NodeStoreView& nodes, dom::NodeId n, uint64_t& work) {
    return dom::NodeRange{n + 1, end(nodes, n, work)};
  }

 private:
  std::vector<dom::NodeId> ends_;  // by node; 0 when not known (no subtree ends at 0)
  std::vector<dom::NodeId> climbed_;  // scratch
  uint64_t climbed_directly_ = 0;
};

}  // namespace sorvane::css
