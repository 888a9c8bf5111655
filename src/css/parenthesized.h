// A delimited argument: an opening character, what an inner parser reads,
// and the closing character.
#pragma once

#include <optional>

#include "css/cursor.h"
#include "css/parsed.h"

namespace sorvane::css {

template <class T>
struct Delimited {
  // kMissing means the opening character is absent at the cursor. kEmpty means the delimiters
  // enclose something the inner parser gives nothing for. kValue means it gave a value.
  enum State { kMissing, kEmpty, kValue } state = kMissing;
  std::optional<T> value;
};

// inner: () -> Parsed<T>, reading from `cur`.
template <class T, class Inner>
Parsed<Delimited<T>> parse_parenthesized(CssCursor& cur, char32_t opening, char32_t closing, Inner inner) {
  Delimited<T> result;
  if (!cur.is(opening)) return result;
  size_t start = cur.pos();
  cur.advance();
  // An opening character at the end of the text is reported at the opening character's own
  // position.
  if (cur.at_end()) return parse_error(ErrorCode::kMissingContent, start);
  Parsed<T> content = inner().with_context(ErrorCode::kInvalidContent, start);
  if (content.failed()) return content.take_error();
  if (cur.at_end()) {
    // A missing closing delimiter is reported one position past the end, with the expected
    // character attached.
    return SelectorError::single(ErrorStep(ErrorCode::kMissingEndDelimiter, cur.pos() + 1, 0, closing));
  }
  if (cur.ch() != closing) {
    return SelectorError::single(ErrorStep(ErrorCode::kInvalidEndDelimiter, cur.pos(), cur.ch(), closing));
  }
  cur.advance();
  if (content.has_value()) {
    result.state = Delimited<T>::kValue;
    result.value = content.take();
  } else {
    result.state = Delimited<T>::kEmpty;
  }
  return result;
}

}  // namespace sorvane::css
