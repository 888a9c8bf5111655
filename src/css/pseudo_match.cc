// Pseudo-classes: the structural ones from the positions among siblings
// (counted once per sibling list, see sibling_positions.h), and the logical
// ones that call back into complex and relative matching.
#include "common/log.h"
#include "css/match.h"

namespace sorvane::css {
namespace {

using dom::Axis;
using dom::AxisIter;
using dom::NodeId;

// The pseudo-classes that only ask where n stands among its siblings.
bool structural_matches(const PseudoClass& p, const SiblingCounts& at) {
  switch (p.kind) {
    case PseudoKind::kNthChild: return ordinal_matches(p.nth, uint64_t{1} + at.before);
    case PseudoKind::kNthLastChild: return ordinal_matches(p.nth, uint64_t{1} + at.after);
    case PseudoKind::kFirstChild: return at.before == 0;
    case PseudoKind::kLastChild: return at.after == 0;
    case PseudoKind::kOnlyChild: return at.before == 0 && at.after == 0;
    case PseudoKind::kNthOfType: return ordinal_matches(p.nth, uint64_t{1} + at.before_same_type);
    case PseudoKind::kNthLastOfType: return ordinal_matches(p.nth, uint64_t{1} + at.after_same_type);
    case PseudoKind::kFirstOfType: return at.before_same_type == 0;
    case PseudoKind::kLastOfType: return at.after_same_type == 0;
    case PseudoKind::kOnlyOfType: return at.before_same_type == 0 && at.after_same_type == 0;
    default: return false;
  }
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
  switch (p.kind) {
    case PseudoKind::kRoot: return n == 0;
    case PseudoKind::kEmpty: return AxisIter(ctx.view.nodes, n, Axis::kChildren).next() == dom::kNoNode;
    case PseudoKind::kNot:
    case PseudoKind::kIs:
    case PseudoKind::kHas:
      break;
    default: return structural_matches(p, ctx.siblings.of(ctx.view.nodes, n, ctx.work));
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
