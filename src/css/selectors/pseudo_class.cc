// Pseudo-classes: the fifteen keywords and their arguments.
#include <array>

#include "common/log.h"
#include "css/parenthesized.h"
#include "css/selectors.h"

namespace sorvane::css {
namespace {

// The keywords find_kind accepts, tried in this order; a kind missing from this array cannot be
// parsed.
constexpr std::array<PseudoKind, 15> kAllKinds = {
    PseudoKind::kRoot,        PseudoKind::kEmpty,       PseudoKind::kNthChild,     PseudoKind::kNthLastChild,
    PseudoKind::kFirstChild,  PseudoKind::kLastChild,   PseudoKind::kOnlyChild,    PseudoKind::kNthOfType,
    PseudoKind::kNthLastOfType, PseudoKind::kFirstOfType, PseudoKind::kLastOfType, PseudoKind::kOnlyOfType,
    PseudoKind::kNot,         PseudoKind::kHas,         PseudoKind::kIs,
};

// Compares exactly against each kind's keyword; on no match, *kind is left as it was.
bool find_kind(std::string_view keyword, PseudoKind* kind) {
  for (PseudoKind k : kAllKinds) {
    if (pseudo_keyword(k) == keyword) {
      *kind = k;
      return true;
    }
  }
  return false;
}

bool takes_ordinal(PseudoKind k) {
  return k == PseudoKind::kNthChild || k == PseudoKind::kNthLastChild || k == PseudoKind::kNthOfType ||
         k == PseudoKind::kNthLastOfType;
}

bool takes_selectors(PseudoKind k) { return k == PseudoKind::kNot || k == PseudoKind::kIs || k == PseudoKind::kHas; }

// The "(...)" after a keyword, read by `inner`.
template <class T, class Inner>
Parsed<std::optional<T>> parse_argument(CssCursor& cur, Inner inner) {
  // Errors from inside the parentheses are reported with the position just after the keyword.
  size_t after_keyword = cur.pos();
  auto arg = parse_parenthesized<T>(cur, '(', ')', inner).with_context(ErrorCode::kPseudoParseParameter, after_keyword);
  if (arg.failed()) return arg.take_error();
  switch (arg.value().state) {
    // For the kinds that use this, an argument is required: no '(' is kMissingParameter and `()`
    // is kEmptyParameter.
    case Delimited<T>::kMissing: return parse_error(ErrorCode::kMissingParameter, cur.pos());
    case Delimited<T>::kEmpty: return parse_error(ErrorCode::kEmptyParameter, cur.pos());
    case Delimited<T>::kValue: break;
  }
  return std::move(arg.value().value);
}

}  // namespace

Built parse_pseudo_class(ParseState& st, PseudoClass& out) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse pseudo-class at {}", cur.pos());
  if (!cur.is(':')) return Built::none();
  size_t colon = cur.pos();
  cur.advance();
  size_t keyword_start = cur.pos();
  auto keyword =
      parse_text_pattern(kPseudoKeywordPattern, cur).with_context(ErrorCode::kPseudoParseFail, keyword_start);
  if (keyword.failed()) return keyword.take_error();
  if (keyword.is_none()) return parse_error(ErrorCode::kMissingKeyword, colon);
  // An unknown keyword is reported at its first character, just after the colon.
  if (!find_kind(keyword.value(), &out.kind)) return parse_error(ErrorCode::kInvalidKeyword, colon + 1);

  if (takes_ordinal(out.kind)) {
    auto nth = parse_argument<OrdinalPattern>(cur, [&] { return parse_ordinal_pattern(cur); });
    if (nth.failed()) return nth.take_error();
    // An ordinal kind stores only nth, and its selector lists stay empty.
    out.nth = *nth.value();
    return std::monostate();
  }
  // The remaining keywords take no argument; a '(' after them is left for the compound's caller.
  if (!takes_selectors(out.kind)) return std::monostate();

  // Every level of nesting costs stack in the parser and the matcher.
  if (st.nesting >= kMaxSelectorNesting) return parse_error(ErrorCode::kNestingTooDeep, colon);
  // The depth is raised only around the argument, and lowered before any error returns, so the
  // count stays balanced across failures.
  ++st.nesting;
  // :has() reads relative selectors into out.relative, while :not() and :is() read ordinary lists
  // into out.selectors.
  Parsed<std::optional<std::monostate>> arg =
      out.kind == PseudoKind::kHas
          ? parse_argument<std::monostate>(cur, [&] { return parse_relative_selector_list(st, out.relative); })
          : parse_argument<std::monostate>(cur, [&] { return parse_selector_list(st, out.selectors); });
  --st.nesting;
  if (arg.failed()) return arg.take_error();
  return std::monostate();
}

}  // namespace sorvane::css
