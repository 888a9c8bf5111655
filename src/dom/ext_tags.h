// Names of elements the tag table lacks. The first 63 distinct names get a
// slot whose kind byte is 192 + slot; elements with further names carry 255
// and find their name in a side map sorted by node id.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dom/node_store.h"

namespace sorvane::dom {

inline constexpr size_t kMaxExtTagSlots = 63;

// Stored as 8 bytes: node id, identity id, two zero bytes.
struct SideMapEntry {
  uint32_t node;
  uint16_t identity;
  uint16_t zero = 0;
};
static_assert(sizeof(SideMapEntry) == 8);

struct ExtTagsView {
  std::span<const uint16_t> table;
  std::span<const SideMapEntry> side_map;

  // The identity id naming an extended element with the given kind byte.
  uint16_t name_id(NodeId node, uint8_t kind) const;
};

struct ExtTags {
  std::vector<uint16_t> table;
  std::vector<SideMapEntry> side_map;

  ExtTagsView view() const { return {table, side_map}; }
  // The kind byte for a new element `node` named by identity id `name`.
  uint8_t code_for(uint16_t name, NodeId node);
};

}  // namespace sorvane::dom
