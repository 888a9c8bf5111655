/*
 * Reads a run of characters whose kinds a TextPattern allows. The first character must be of a
 * kind in `first`, later ones in `continuation`, and any stop character ends the run. A run made
 * only of `exclusive` kinds is rejected with kExclusively. A first character that cannot continue
 * also counts as all exclusive.
 */
#include "common/log.h"
#include "css/patterns.h"

namespace sorvane::css {

Parsed<std::string_view> parse_text_pattern(const TextPattern& pattern, CssCursor& cur) {
  SV_LOG_DEBUG("Trying to parse text pattern at {}", cur.pos());
  if (cur.at_end()) return Parsed<std::string_view>::none();
  size_t start = cur.pos();
  if (pattern.stops_at(cur.ch())) return Parsed<std::string_view>::none();
  CharKind kind = CharKind::of(cur.ch());
  if (!TextPattern::contains(pattern.first, kind)) {
    return SelectorError::single(ErrorStep{ErrorCode::kStartsWith, start, cur.ch()});
  }
  bool all_exclusive =
      !TextPattern::contains(pattern.continuation, kind) || TextPattern::contains(pattern.exclusive, kind);
  for (;;) {
    cur.advance();
    if (cur.at_end() || pattern.stops_at(cur.ch())) break;
    kind = CharKind::of(cur.ch());
    if (!TextPattern::contains(pattern.continuation, kind)) break;
    if (all_exclusive) all_exclusive = TextPattern::contains(pattern.exclusive, kind);
  }
  // The error carries the exclusive set, and it is reported at the run's start.
  if (all_exclusive) {
    ErrorStep step{ErrorCode::kExclusively, start};
    step.set = pattern.exclusive;
    return SelectorError::single(step);
  }
  return cur.text().substr(start, cur.offset() - start);
}

}  // namespace sorvane::css
