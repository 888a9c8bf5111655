// Working state of the matcher for one document: the search frames of the
// complex and relative matching, scratch buffers, the memo of results of
// searches that would otherwise be repeated, and the positions among
// siblings. Everything is reused from one candidate to the next, so matching
// allocates only while these grow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "css/model.h"
#include "css/sibling_positions.h"
#include "css/subtree_ends.h"
#include "dom/dom_view.h"

namespace sorvane::css {

// Remembered results, keyed by (memo slot, node). A result depends only on
// the selector part behind the slot and the node, so it holds for the whole
// document. Open addressing; the table doubles when half full.
class MatchMemo {
 public:
  enum class Value : uint8_t { kUnknown, kFalse, kTrue };

  Value recall(uint32_t slot, dom::NodeId node) const;
  void remember(uint32_t slot, dom::NodeId node, bool value);
  // Results with more than two values: a small code, 0 when not known.
  uint8_t recall_code(uint32_t slot, dom::NodeId node) const;
  void remember_code(uint32_t slot, dom::NodeId node, uint8_t code);

  // A search after a descendant combinator that fails from node Y fails from
  // every node inside Y too; one after "~" fails from every later sibling of
  // Y. Each slot keeps the last such region it learnt.
  // `subtree_end` is one past the last descendant of `node` (read for a
  // descendant combinator only).
  void remember_failed_region(uint32_t slot, Combinator combinator, dom::NodeId node, dom::NodeId subtree_end,
                              const dom::NodeStoreView& nodes);
  bool in_failed_region(uint32_t slot, dom::NodeId node, const dom::NodeStoreView& nodes) const;

  // A node from which a level of a right-to-left search is known to fail:
  // none of its ancestors (or preceding siblings, by the level's combinator)
  // leads to a match.
  void remember_dead_end(uint32_t slot, dom::NodeId node);
  dom::NodeId dead_end(uint32_t slot) const;

  // The last candidate from which a part's search went on to succeed: from
  // any node that offers it as a candidate, the same search succeeds.
  void remember_witness(uint32_t slot, dom::NodeId node);
  dom::NodeId witness(uint32_t slot) const;

 private:
  struct Region {
    Combinator combinator = Combinator::kNone;
    dom::NodeId first = 0;
    dom::NodeId end = 0;                 // descendant: one past the subtree
    dom::NodeId parent = dom::kNoNode;   // subsequent sibling: the common parent
    dom::NodeId witness = dom::kNoNode;
  };

  static constexpr uint64_t kEmpty = ~uint64_t{0};
  size_t find_slot(uint64_t key) const;
  void grow();

  std::vector<uint64_t> keys_;
  std::vector<uint8_t> values_;
  size_t used_ = 0;
  std::vector<Region> regions_;  // by slot; also holds the witness
  std::vector<dom::NodeId> dead_ends_;  // by slot
  Region& region(uint32_t slot);
};

// One level of the right-to-left search: the candidates that `combinator`
// leads to from `anchor`, for the compound at `index` - 1.
// The candidates after `stop_after` are known to fail, so the level ends there.
struct ComplexFrame {
  ComplexFrame(const dom::NodeStoreView& nodes, uint32_t index, Combinator combinator, dom::NodeId anchor,
               dom::NodeId stop_after);
  dom::NodeId next_candidate();

  uint32_t index;
  Combinator combinator;
  dom::NodeId anchor;
  dom::NodeId stop_after;
  dom::AxisIter axis;
  bool done;
  dom::NodeId current = dom::kNoNode;  // the candidate last offered
  dom::NodeId passed = dom::kNoNode;   // the last candidate the level went on from
};

// One level of the left-to-right search of a :has() item: the candidates
// that part `part`'s combinator leads to from `anchor` (`subtree_end`, one
// past the anchor's last descendant, is read for a descendant combinator only).
struct RelativeFrame {
  RelativeFrame(const dom::NodeStoreView& nodes, uint32_t part, Combinator combinator, dom::NodeId anchor,
                dom::NodeId subtree_end);
  dom::NodeId next_candidate(const dom::NodeStoreView& nodes);
  // Whether `node` is among this frame's candidates (before any was taken).
  bool offers(dom::NodeId node, const dom::NodeStoreView& nodes) const;

  uint32_t part;
  Combinator combinator;
  dom::NodeId anchor;
  dom::AxisIter axis;   // children and siblings
  dom::NodeRange range;  // descendants
  bool done = false;
};

struct MatchContext {
  explicit MatchContext(const dom::DomView& v) : view(v) {}
  // Frames point into `view` only while a match runs, so a context may move between matches.
  MatchContext(MatchContext&&) = default;
  MatchContext& operator=(MatchContext&&) = default;

  dom::DomView view;
  MatchMemo memo;
  SiblingPositions siblings;
  SubtreeEnds subtree_ends;
  // Steps taken: compound tests, candidates offered by the searches, and
  // siblings counted. Lets tests show how the work grows with a document.
  uint64_t work = 0;
  std::vector<ComplexFrame> complex_frames;
  std::vector<RelativeFrame> relative_frames;
  // Subtree text of the text predicate, and lower-cased copies for comparisons.
  std::string text;
  std::string lowered_actual;
  std::string lowered_expected;
};

}  // namespace sorvane::css
