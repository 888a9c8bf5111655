// Testing nodes against selectors. A bound selector compares ids; a list as
// compiled (never bound) compares names; both give the same answers.
#pragma once

#include <cstdint>
#include <string_view>

#include "css/bind.h"
#include "css/match_context.h"
#include "css/model.h"
#include "dom/dom_view.h"

namespace sorvane::css {

// Whether some complex selector of the list matches node n (node 0 included).
bool matches(const BoundSelector& selector, const dom::DomView& view, dom::NodeId n);
bool matches(const SelectorList& compiled, const dom::DomView& view, dom::NodeId n);

// ---- the parts, over one context ----

bool list_matches(const std::vector<ComplexSelector>& list, MatchContext& ctx, dom::NodeId n);
// Right to left from n as the subject.
bool complex_matches(const ComplexSelector& complex, MatchContext& ctx, dom::NodeId n);
// Left to right from `anchor`, for one item of a :has() argument.
bool relative_matches(const RelativeSelector& relative, MatchContext& ctx, dom::NodeId anchor);
bool compound_matches(const CompoundSelector& compound, MatchContext& ctx, dom::NodeId n);
bool pseudo_class_matches(const PseudoClass& pseudo, MatchContext& ctx, dom::NodeId n);

// An+B at a 1-based position, in exact arithmetic over the unsigned values as written.
bool ordinal_matches(const OrdinalPattern& pattern, uint64_t position);

// The six operators over bytes ("~=" splits at Unicode White_Space).
bool attr_operator_matches(AttrOperator op, std::string_view expected, std::string_view actual);

}  // namespace sorvane::css
