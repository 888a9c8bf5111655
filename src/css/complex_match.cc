// The searches over other nodes: right to left for a complex selector, left
// to right for a :has() item. Both keep their levels in the context's frame
// stacks rather than on the call stack, and both avoid repeating work:
//
// Right to left, a failed level tells the levels around it how far the
// failure reaches (the early exit that browser engines use): when no ancestor
// is left for a descendant combinator, no other choice further out can
// succeed, since every other choice only looks at fewer ancestors; when the
// preceding siblings run out for "~" (or a "+" or ">" step fails), trying
// another preceding sibling further out cannot help either, and only a
// descendant combinator further out may go on with its next ancestor. Such a
// failure is a fact about the level and its anchor alone, so it is
// remembered: a later search at that level that reaches the same node stops
// after testing it (so `x div div` over nested divs without an x is linear).
// A "~" level also remembers its outcome per anchor, success included, so a
// long sibling list is scanned once per level rather than once per element
// (`:first-child ~ p` over a list of n elements is linear).
//
// Left to right, the partial results (part k from node Y) are remembered per
// document, and a failure implies more: a part after a descendant combinator
// that fails from Y fails from every node inside Y, and a part after "~" that
// fails from Y fails from every later sibling of Y. The search skips those
// candidates, and the memo keeps the last such region per part for later
// anchors (so `div:has(img)` over nested divs without an img stays linear).
#include <optional>

#include "common/log.h"
#include "css/match.h"

namespace sorvane::css {
namespace {

enum class Outcome : uint8_t {
  kMatched,
  kRestartFromLaterSibling,  // the compound failed at this candidate
  kRestartFromDescendant,    // only a descendant combinator further out may go on
  kFailedGlobally,           // nothing further out can succeed
};

const CompoundSelector& compound_at(const ComplexSelector& c, uint32_t i) {
  return i == 0 ? c.first : c.parts[i - 1].compound;
}

uint32_t level_slot(const ComplexSelector& c, uint32_t index) {
  return c.memo_slot == kNoMemo ? kNoMemo : c.memo_slot + index;
}

// Level outcomes as memo codes (0: not known).
uint8_t encode_outcome(Outcome o) { return static_cast<uint8_t>(static_cast<uint8_t>(o) + 1); }
std::optional<Outcome> decode_outcome(uint8_t code) {
  if (code == 0) return std::nullopt;
  return static_cast<Outcome>(code - 1);
}

// What a level with combinator c does with one candidate's outcome: end
// with a result, or go on with its next candidate (nothing).
std::optional<Outcome> level_result(Outcome o, Combinator c) {
  if (o == Outcome::kMatched || o == Outcome::kFailedGlobally) return o;
  switch (c) {
    case Combinator::kNextSibling: return o;
    case Combinator::kChild: return Outcome::kRestartFromDescendant;
    case Combinator::kSubsequentSibling:
      if (o == Outcome::kRestartFromDescendant) return o;
      return std::nullopt;
    default: return std::nullopt;
  }
}

Outcome exhausted(Combinator c) {
  bool siblings = c == Combinator::kSubsequentSibling || c == Combinator::kNextSibling;
  return siblings ? Outcome::kRestartFromDescendant : Outcome::kFailedGlobally;
}

// A "~" level from anchor X that went on from its candidates X1 .. Xk (the
// nearest first) searched from Xk exactly what the same level from anchor Xk
// would search, so the outcome holds for each of them as anchor: a later
// search that reaches one of them as a candidate stops there. Each sibling
// is then scanned once per level, where a scan per anchor is quadratic.
void remember_sibling_outcome(const ComplexFrame& f, uint32_t slot, Outcome outcome, MatchContext& ctx) {
  uint8_t code = encode_outcome(outcome);
  ctx.memo.remember_code(slot, f.anchor, code);
  if (f.passed == dom::kNoNode) return;
  dom::AxisIter it(ctx.view.nodes, f.anchor, dom::Axis::kPrecedingSiblings);
  for (dom::NodeId s = it.next(); s != dom::kNoNode; s = it.next()) {
    ++ctx.work;
    ctx.memo.remember_code(slot, s, code);
    if (s == f.passed) break;
  }
}

// After part `failed`'s search failed from `node`, a candidate of `frame`:
// skips the candidates for which it would fail the same way.
void prune(RelativeFrame& frame, Combinator failed, dom::NodeId node, MatchContext& ctx) {
  if (failed == Combinator::kDescendant && frame.combinator == Combinator::kDescendant) {
    dom::NodeId after = ctx.subtree_ends.end(ctx.view.nodes, node, ctx.work);
    if (after > frame.range.next) frame.range.next = after;
  } else if (failed == Combinator::kSubsequentSibling && frame.combinator != Combinator::kDescendant) {
    frame.done = true;  // the remaining candidates are later siblings of node
  }
}

// The memo key of the search for `part` onwards.
uint32_t part_slot(const RelativeSelector& r, uint32_t part) {
  return r.memo_slot == kNoMemo ? kNoMemo : r.memo_slot + part;
}

// Every frame from `base` up has found its candidate (the next frame's
// anchor, `last` for the top frame): remembers the successes and their
// witnesses, and drops the frames.
void remember_success(const RelativeSelector& r, MatchContext& ctx, size_t base, dom::NodeId last) {
  std::vector<RelativeFrame>& frames = ctx.relative_frames;
  for (size_t i = base; i < frames.size(); ++i) {
    uint32_t slot = part_slot(r, frames[i].part);
    if (frames[i].part > 0) ctx.memo.remember(slot, frames[i].anchor, true);
    ctx.memo.remember_witness(slot, i + 1 < frames.size() ? frames[i + 1].anchor : last);
  }
  frames.erase(frames.begin() + static_cast<ptrdiff_t>(base), frames.end());
}

// Opens the search for `part` from `anchor`. A node from which the rest of
// the parts is known to succeed (the part's last witness) decides it at once
// when it is among the new frame's candidates: the witness of the node.
dom::NodeId open_frame(const RelativeSelector& r, MatchContext& ctx, uint32_t part, dom::NodeId anchor) {
  const dom::NodeStoreView& nodes = ctx.view.nodes;
  Combinator combinator = r.parts[part].combinator;
  dom::NodeId end = combinator == Combinator::kDescendant ? ctx.subtree_ends.end(nodes, anchor, ctx.work) : 0;
  ctx.relative_frames.emplace_back(nodes, part, combinator, anchor, end);
  dom::NodeId witness = ctx.memo.witness(part_slot(r, part));
  return witness != dom::kNoNode && ctx.relative_frames.back().offers(witness, nodes) ? witness : dom::kNoNode;
}

}  // namespace

bool complex_matches(const ComplexSelector& complex, MatchContext& ctx, dom::NodeId n) {
  SV_LOG_DEBUG("Checking selector: {}", complex);
  uint32_t last = static_cast<uint32_t>(complex.parts.size());
  if (!compound_matches(compound_at(complex, last), ctx, n)) return false;
  if (last == 0) return true;
  std::vector<ComplexFrame>& frames = ctx.complex_frames;
  const size_t base = frames.size();
  auto open = [&](uint32_t index, dom::NodeId anchor) {
    frames.emplace_back(ctx.view.nodes, index, complex.parts[index - 1].combinator, anchor,
                        ctx.memo.dead_end(level_slot(complex, index)));
  };
  // A scanning level that failed learnt that its anchor is a dead end; a
  // "~" level learnt its outcome from its anchor and from every sibling it
  // went on from.
  auto close = [&](Outcome outcome) {
    const ComplexFrame& f = frames.back();
    uint32_t slot = level_slot(complex, f.index);
    bool scans = f.combinator == Combinator::kDescendant || f.combinator == Combinator::kSubsequentSibling;
    if (scans && outcome != Outcome::kMatched) ctx.memo.remember_dead_end(slot, f.anchor);
    if (f.combinator == Combinator::kSubsequentSibling) remember_sibling_outcome(f, slot, outcome, ctx);
    frames.pop_back();
  };
  // The top level goes on from its candidate, or ends with the outcome known from there.
  auto go_on = [&]() -> std::optional<Outcome> {
    ComplexFrame& f = frames.back();
    if (f.combinator != Combinator::kSubsequentSibling) return std::nullopt;
    f.passed = f.current;
    return decode_outcome(ctx.memo.recall_code(level_slot(complex, f.index), f.current));
  };
  open(last, n);
  for (;;) {
    size_t top = frames.size() - 1;
    Combinator c = frames[top].combinator;
    dom::NodeId candidate = frames[top].next_candidate();
    ++ctx.work;
    std::optional<Outcome> outcome;
    if (candidate == dom::kNoNode) {
      outcome = exhausted(c);
    } else {
      uint32_t i = frames[top].index - 1;
      if (!compound_matches(compound_at(complex, i), ctx, candidate)) {
        outcome = Outcome::kRestartFromLaterSibling;
      } else if (i == 0) {
        outcome = Outcome::kMatched;
      } else {
        open(i, candidate);
        continue;
      }
      outcome = level_result(*outcome, c);
      if (!outcome) outcome = go_on();
      if (!outcome) continue;
    }
    // The level is done; its outcome is that of a candidate of the level around it.
    close(*outcome);
    while (frames.size() > base) {
      std::optional<Outcome> result = level_result(*outcome, frames.back().combinator);
      if (!result) result = go_on();
      if (!result) break;
      outcome = result;
      close(*outcome);
    }
    if (frames.size() == base) return outcome == Outcome::kMatched;
  }
}

bool relative_matches(const RelativeSelector& relative, MatchContext& ctx, dom::NodeId anchor) {
  const std::vector<RelativePart>& parts = relative.parts;
  if (parts.empty()) return true;
  const dom::NodeStoreView& nodes = ctx.view.nodes;
  if (ctx.memo.in_failed_region(part_slot(relative, 0), anchor, nodes)) return false;
  std::vector<RelativeFrame>& frames = ctx.relative_frames;
  const size_t base = frames.size();
  if (dom::NodeId w = open_frame(relative, ctx, 0, anchor); w != dom::kNoNode) {
    remember_success(relative, ctx, base, w);
    return true;
  }
  for (;;) {
    size_t top = frames.size() - 1;
    uint32_t k = frames[top].part;
    dom::NodeId candidate = frames[top].next_candidate(nodes);
    ++ctx.work;
    if (candidate == dom::kNoNode) {
      dom::NodeId failed_anchor = frames[top].anchor;
      if (k > 0) ctx.memo.remember(part_slot(relative, k), failed_anchor, false);
      ctx.memo.remember_failed_region(part_slot(relative, k), parts[k].combinator, failed_anchor,
                                      frames[top].range.end, nodes);
      frames.pop_back();
      if (frames.size() == base) return false;
      prune(frames.back(), parts[k].combinator, failed_anchor, ctx);
      continue;
    }
    if (!compound_matches(parts[k].compound, ctx, candidate)) continue;
    if (k + 1 == parts.size()) {
      remember_success(relative, ctx, base, candidate);
      return true;
    }
    uint32_t next_slot = part_slot(relative, k + 1);
    MatchMemo::Value known = ctx.memo.recall(next_slot, candidate);
    if (known == MatchMemo::Value::kTrue) {
      remember_success(relative, ctx, base, candidate);
      return true;
    }
    if (known == MatchMemo::Value::kFalse || ctx.memo.in_failed_region(next_slot, candidate, nodes)) {
      prune(frames[top], parts[k + 1].combinator, candidate, ctx);
    } else if (dom::NodeId w = open_frame(relative, ctx, k + 1, candidate); w != dom::kNoNode) {
      remember_success(relative, ctx, base, w);
      return true;
    }
  }
}

bool list_matches(const std::vector<ComplexSelector>& list, MatchContext& ctx, dom::NodeId n) {
  for (const ComplexSelector& c : list) {
    if (complex_matches(c, ctx, n)) return true;
  }
  return false;
}

bool matches(const BoundSelector& selector, const dom::DomView& view, dom::NodeId n) {
  MatchContext ctx(view);
  return list_matches(selector.list().selectors(), ctx, n);
}

bool matches(const SelectorList& compiled, const dom::DomView& view, dom::NodeId n) {
  MatchContext ctx(view);
  return list_matches(compiled.selectors(), ctx, n);
}

}  // namespace sorvane::css
