/*
 * Assigns and resolves kind bytes for elements whose names the tag table lacks. code_for reuses
 * the slot of a name already in the table, fills the next of 63 slots otherwise, and once all are
 * taken records the node in the side map under the overflow byte. name_id reverses this, indexing
 * the table for slot bytes and binary-searching the side map by node.
 */
#include "dom/ext_tags.h"

#include <algorithm>
#include <string>

#include "common/invariant.h"

namespace sorvane::dom {

uint8_t ExtTags::code_for(uint16_t name, NodeId node) {
  // A linear search, over at most 63 names.
  auto slot = std::find(table.begin(), table.end(), name);
  if (slot != table.end()) return static_cast<uint8_t>(kExtSlotBase + (slot - table.begin()));
  if (table.size() < kMaxExtTagSlots) {
    table.push_back(name);
    return static_cast<uint8_t>(kExtSlotBase + table.size() - 1);
  }
  // The side map is appended to, so it stays sorted for name_id's binary search only when code_for
  // sees nodes in increasing id order.
  side_map.push_back(SideMapEntry{node, name});
  return kExtSideMapKind;
}

uint16_t ExtTagsView::name_id(NodeId node, uint8_t kind) const {
  if (kind >= kExtSlotBase && kind < kExtSideMapKind) {
    size_t slot = kind - kExtSlotBase;
    if (slot >= table.size()) {
      invariant_failed("extended-tag slot " + std::to_string(slot) + " is not in the table");
    }
    return table[slot];
  }
  auto it = std::lower_bound(side_map.begin(), side_map.end(), node,
                             [](const SideMapEntry& e, NodeId n) { return e.node < n; });
  if (it == side_map.end() || it->node != node) {
    invariant_failed("extended-tag overflow byte must have a side-map entry");
  }
  return it->identity;
}

}  // namespace sorvane::dom
