/*
 * Tests an attribute's actual value against an expected one under each attribute-selector
 * operator; the word operator splits the actual value at Unicode White_Space characters.
 */
#include "css/match.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::css {
namespace {

// Whether `actual`, split at White_Space characters, has a piece equal to `expected`.
bool has_word(std::string_view expected, std::string_view actual) {
  // An empty expected word never matches, even against an empty value.
  if (expected.empty()) return false;
  const char* p = actual.data();
  const char* end = p + actual.size();
  const char* piece = p;
  while (p < end) {
    const char* at = p;
    // decode_utf8 moves p past the character, while `at` keeps its start so the piece ends before
    // the space. Consecutive spaces yield empty pieces, which never equal a non-empty word.
    if (unicode::is_white_space(unicode::decode_utf8(p, end))) {
      if (std::string_view(piece, static_cast<size_t>(at - piece)) == expected) return true;
      piece = p;
    }
  }
  return std::string_view(piece, static_cast<size_t>(end - piece)) == expected;
}

}  // namespace

bool attr_operator_matches(AttrOperator op, std::string_view expected, std::string_view actual) {
  switch (op) {
    case AttrOperator::kEquals: return actual == expected;
    // substr clamps to the actual length, so an actual value shorter than expected simply fails to
    // compare equal.
    case AttrOperator::kPrefix: return actual.substr(0, expected.size()) == expected;
    case AttrOperator::kSubstring: return actual.find(expected) != std::string_view::npos;
    case AttrOperator::kSuffix:
      return actual.size() >= expected.size() && actual.substr(actual.size() - expected.size()) == expected;
    case AttrOperator::kWord: return has_word(expected, actual);
    // Matches the whole value or the value followed by "-": "en" matches "en" and "en-US" but not
    // "english".
    case AttrOperator::kDashMatch:
      return actual == expected ||
             (actual.size() > expected.size() && actual.substr(0, expected.size()) == expected &&
              actual[expected.size()] == '-');
  }
  return false;
}

}  // namespace sorvane::css
