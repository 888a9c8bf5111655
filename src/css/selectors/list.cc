// Lists, complex selectors and the combinator-led parts between compounds.
#include "common/log.h"
#include "css/selectors.h"

namespace sorvane::css {
namespace {

// The shared success value, returned once an item or part has been built.
const Built kBuilt = std::monostate();

// Reads items with `item` into `out`, one after each ",", skipping white space
// around the commas; nothing at the end of the text.
template <class T, class Item>
Built parse_comma_list(ParseState& st, std::vector<T>& out, ErrorCode context, ErrorCode unterminated, Item item) {
  CssCursor& cur = st.cur;
  // An empty text yields none, which parse_selector reports as no selector.
  if (cur.at_end()) return Built::none();
  size_t start = cur.pos();
  for (;;) {
    // The slot is added before parsing, so the item is built in place.
    out.emplace_back();
    Built r = item(out.back()).with_context(context, start);
    if (r.failed()) return r;
    // An item that parses to none is an error at the current position, as in `,a`, `a,` or `a,,b`.
    if (r.is_none()) return parse_error(unterminated, cur.pos());
    cur.skip_white_space();
    // With no comma after an item the list ends successfully, and the cursor is left at whatever
    // follows, such as ')', for the caller.
    if (!cur.is(',')) return kBuilt;
    cur.advance();
    cur.skip_white_space();
  }
}

}  // namespace

Parsed<std::vector<ComplexSelector>> parse_selector(SelectorText& text) {
  ParseState st{CssCursor(text.source), &text};
  std::vector<ComplexSelector> list;
  Built r = parse_selector_list(st, list);
  if (r.failed()) return r.take_error();
  // An empty text is reported as no selector rather than returned as an empty list.
  if (r.is_none()) return SelectorError::no_selector();
  return list;
}

Built parse_selector_list(ParseState& st, std::vector<ComplexSelector>& out) {
  SV_LOG_DEBUG("Trying to parse selector list at {}", st.cur.pos());
  return parse_comma_list(st, out, ErrorCode::kListParseFail, ErrorCode::kListUnterminated,
                          [&](ComplexSelector& c) { return parse_complex_selector(st, c); });
}

Built parse_complex_selector(ParseState& st, ComplexSelector& out) {
  CssCursor& cur = st.cur;
  // Leading white space is skipped here, so each list item may start with spaces.
  cur.skip_white_space();
  SV_LOG_DEBUG("Trying to parse complex selector at {}", cur.pos());
  if (cur.at_end()) return Built::none();
  size_t start = cur.pos();
  Built first = parse_compound_selector(st, out.first).with_context(ErrorCode::kComplexParseFail, start);
  // A failure, or none at the end of the text or at ',' or ')', passes through unchanged.
  if (!first.has_value()) return first;
  for (;;) {
    // Combinator-led parts are read until one gives none; that last empty slot is popped, so parts
    // holds only built parts.
    out.parts.emplace_back();
    Built part = parse_relative_selector(st, out.parts.back()).with_context(ErrorCode::kComplexParseFail, start);
    if (part.failed()) return part;
    if (part.is_none()) {
      out.parts.pop_back();
      return kBuilt;
    }
  }
}

Built parse_relative_selector(ParseState& st, RelativePart& out) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse relative selector at {}", cur.pos());
  if (cur.at_end()) return Built::none();
  // kNone means no explicit combinator was read at this point.
  Combinator combinator = parse_combinator(cur);
  size_t p = cur.pos();
  Built compound = parse_compound_selector(st, out.compound).with_context(ErrorCode::kRelativeSelectorFail, p);
  if (compound.failed()) return compound;
  if (compound.is_none()) {
    // No combinator and no compound means the complex selector has ended. A combinator with
    // nothing after it, as in `a >`, is kMissingRelativeSelector at the position after it.
    if (combinator == Combinator::kNone) return Built::none();
    return parse_error(ErrorCode::kMissingRelativeSelector, p);
  }
  // Trailing white space is skipped, so the next part, a ',' or a ')' is seen at once.
  cur.skip_white_space();
  // A compound reached without an explicit combinator is joined by the descendant combinator, as
  // in `div p`.
  out.combinator = combinator == Combinator::kNone ? Combinator::kDescendant : combinator;
  return kBuilt;
}

Built parse_relative_selector_list(ParseState& st, std::vector<RelativeSelector>& out) {
  SV_LOG_DEBUG("Trying to parse relative selector list at {}", st.cur.pos());
  return parse_comma_list(st, out, ErrorCode::kRelativeListParseFail, ErrorCode::kRelativeListUnterminated,
                          [&](RelativeSelector& r) { return parse_complex_relative_selector(st, r); });
}

Built parse_complex_relative_selector(ParseState& st, RelativeSelector& out) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse complex relative selector at {}", cur.pos());
  if (cur.at_end()) return Built::none();
  size_t start = cur.pos();
  for (;;) {
    // Unlike a complex selector, every part here, the first included, may start with a combinator,
    // so in `:has(> a)` the '>' belongs to the first part; a part without one becomes a
    // descendant.
    out.parts.emplace_back();
    Built part =
        parse_relative_selector(st, out.parts.back()).with_context(ErrorCode::kComplexRelativeParseFail, start);
    if (part.failed()) return part;
    if (part.is_none()) {
      out.parts.pop_back();
      return kBuilt;
    }
  }
}

}  // namespace sorvane::css
