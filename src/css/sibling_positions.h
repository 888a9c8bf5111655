// Where each node stands among its siblings on the element axes, for the
// structural pseudo-classes. Counting siblings afresh for every candidate
// costs the length of the sibling list each time, so one long flat list
// would make a select quadratic; here the whole list is counted once, on the
// first question about any node in it, and the answers are kept.
//
// A damaged archived document whose backward sibling links disagree with
// the forward ones is refused (InvariantError) when its list is counted.
//
// The table of answers is as long as the document. A select visits every
// node anyway, so making it adds no more than a constant factor there; a
// single match (Element.matches) visits only a few nodes, so the table is
// made only once direct counts have taken a sixteenth as many steps as the
// document has nodes, and one match with short lists never makes it.
#pragma once

#include <cstdint>
#include <vector>

#include "dom/dom_view.h"

namespace sorvane::css {

// Nodes on the preceding- and following-sibling axes (text and comment
// nodes skipped), in all and of the node's own type (its HtmlTag, every
// extended tag one type). A text or comment node is on no axis, so it has
// no siblings of its own type.
struct SiblingCounts {
  uint32_t before = 0;
  uint32_t after = 0;
  uint32_t before_same_type = 0;
  uint32_t after_same_type = 0;
};

class SiblingPositions {
 public:
  SiblingPositions() = default;
  // With `table_at_once`, the table is made on the first question (for tests).
  explicit SiblingPositions(bool table_at_once) : counted_directly_(table_at_once ? UINT64_MAX : 0) {}

  // The counts of n. `work` grows by the number of nodes looked at.
  SiblingCounts of(const dom::NodeStoreView& nodes, dom::NodeId n, uint64_t& work);

 private:
  void fill_list(const dom::NodeStoreView& nodes, dom::NodeId n, uint64_t& work);

  // Made together (see above); the counts are read only where known.
  std::vector<SiblingCounts> counts_;
  std::vector<uint8_t> known_;
  uint64_t counted_directly_ = 0;  // steps of direct counts before the table
  std::vector<uint32_t> per_type_;  // by HtmlTag; scratch, zero between fills
  std::vector<uint8_t> touched_types_;
};

}  // namespace sorvane::css
