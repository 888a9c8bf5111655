// Pseudo-classes: sibling counts on the element axes, and the logical ones
// that call back into complex and relative matching.
#include "common/log.h"
#include "css/match.h"

namespace sorvane::css {
namespace {

using dom::Axis;
using dom::AxisIter;
using dom::NodeId;

// Nodes on an axis from n, counting only those of n's type when `same_type`.
uint64_t count_on_axis(const dom::NodeStoreView& nodes, NodeId n, Axis axis, bool same_type) {
  HtmlTag type = nodes.node_kind(n);
  uint64_t count = 0;
  AxisIter it(nodes, n, axis);
  for (NodeId s = it.next(); s != dom::kNoNode; s = it.next()) {
    if (!same_type || nodes.node_kind(s) == type) ++count;
  }
  return count;
}

bool none_on_axis(const dom::NodeStoreView& nodes, NodeId n, Axis axis, bool same_type) {
  HtmlTag type = nodes.node_kind(n);
  AxisIter it(nodes, n, axis);
  for (NodeId s = it.next(); s != dom::kNoNode; s = it.next()) {
    if (!same_type || nodes.node_kind(s) == type) return false;
  }
  return true;
}

bool logical_matches(const PseudoClass& p, MatchContext& ctx, NodeId n) {
  switch (p.kind) {
    case PseudoKind::kNot: return !list_matches(p.selectors, ctx, n);
    case PseudoKind::kIs: return list_matches(p.selectors, ctx, n);
    default:
      for (const RelativeSelector& r : p.relative) {
        if (relative_matches(r, ctx, n)) return true;
      }
      return false;
  }
}

}  // namespace

bool ordinal_matches(const OrdinalPattern& p, uint64_t position) {
  SV_LOG_DEBUG("position: {}, offset: {}, step: {}, backward: {}", position, p.offset, p.step, p.backward);
  uint64_t step = p.step;
  uint64_t offset = p.offset;
  bool backward = p.backward;
  switch (p.form) {
    case OrdinalForm::kOffset: return position == offset;
    case OrdinalForm::kEven: step = 2, offset = 0, backward = false; break;
    case OrdinalForm::kOdd: step = 2, offset = 1, backward = false; break;
    case OrdinalForm::kStep: offset = 0; break;
    case OrdinalForm::kStepOffset: break;
  }
  if (step == 0) return position == offset;
  // d = offset - position (backward) or position - offset must be a multiple
  // of the step and not negative; unsigned values never wrap here.
  if (backward ? offset < position : position < offset) return false;
  uint64_t d = backward ? offset - position : position - offset;
  SV_LOG_DEBUG("r: {}", d % step);
  SV_LOG_DEBUG("q: {}", d / step);
  return d % step == 0;
}

bool pseudo_class_matches(const PseudoClass& p, MatchContext& ctx, NodeId n) {
  const dom::NodeStoreView& nodes = ctx.view.nodes;
  switch (p.kind) {
    case PseudoKind::kRoot: return n == 0;
    case PseudoKind::kEmpty: return AxisIter(nodes, n, Axis::kChildren).next() == dom::kNoNode;
    case PseudoKind::kNthChild:
      return ordinal_matches(p.nth, 1 + count_on_axis(nodes, n, Axis::kPrecedingSiblings, false));
    case PseudoKind::kNthLastChild:
      return ordinal_matches(p.nth, 1 + count_on_axis(nodes, n, Axis::kFollowingSiblings, false));
    case PseudoKind::kFirstChild: return none_on_axis(nodes, n, Axis::kPrecedingSiblings, false);
    case PseudoKind::kLastChild: return none_on_axis(nodes, n, Axis::kFollowingSiblings, false);
    case PseudoKind::kOnlyChild:
      return none_on_axis(nodes, n, Axis::kPrecedingSiblings, false) &&
             none_on_axis(nodes, n, Axis::kFollowingSiblings, false);
    case PseudoKind::kNthOfType:
      return ordinal_matches(p.nth, 1 + count_on_axis(nodes, n, Axis::kPrecedingSiblings, true));
    case PseudoKind::kNthLastOfType:
      return ordinal_matches(p.nth, 1 + count_on_axis(nodes, n, Axis::kFollowingSiblings, true));
    case PseudoKind::kFirstOfType: return none_on_axis(nodes, n, Axis::kPrecedingSiblings, true);
    case PseudoKind::kLastOfType: return none_on_axis(nodes, n, Axis::kFollowingSiblings, true);
    case PseudoKind::kOnlyOfType:
      return none_on_axis(nodes, n, Axis::kPrecedingSiblings, true) &&
             none_on_axis(nodes, n, Axis::kFollowingSiblings, true);
    case PseudoKind::kNot:
    case PseudoKind::kIs:
    case PseudoKind::kHas:
      break;
  }
  switch (ctx.memo.recall(p.memo_slot, n)) {
    case MatchMemo::Value::kTrue: return true;
    case MatchMemo::Value::kFalse: return false;
    case MatchMemo::Value::kUnknown: break;
  }
  bool result = logical_matches(p, ctx, n);
  ctx.memo.remember(p.memo_slot, n, result);
  return result;
}

}  // namespace sorvane::css
