// Depth-first walk over a document or one subtree, without recursion: every
// node of the range gets an Enter event and, after its descendants, an Exit
// event. The HTML writers are driven by it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dom/node_store.h"

namespace sorvane::dom {

struct WalkEvent {
  NodeId node;
  uint16_t depth;  // 0 for the start node, or for the children of node 0
  bool enter;
};

class TreeWalk {
 public:
  // Start node 0 walks the children of node 0 (node 0 itself gives no
  // events); any other start node walks that node and its descendants.
  TreeWalk(const NodeStoreView& nodes, NodeId start);
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next event; false once the walk has ended.
  bool next(WalkEvent& event);

 private:
  // An entry packs node id (bits 0-31), depth (32-47) and entered flag (48).
  static uint64_t entry(NodeId node, uint32_t depth, bool entered);
  void push(uint64_t e) {
    if (size_ == capacity_) grow();
    data_[size_++] = e;
  }
  void grow();

  NodeStoreView nodes_;
  // The first 32 entries live here; deeper walks move to spilled_.
  std::array<uint64_t, 32> local_;
  std::vector<uint64_t> spilled_;
  uint64_t* data_ = local_.data();
  size_t size_ = 0;
  size_t capacity_ = 32;
};

}  // namespace sorvane::dom
