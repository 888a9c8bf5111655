/*
 * Defines the character sets and stop lists of each name pattern as file-local constant arrays
 * viewed through spans, so the patterns are built at compile time (constinit) and need no start-up
 * code. CharKind::of classifies one code point; contains and stops_at are linear searches over
 * these short arrays.
 */
#include "css/chars.h"

#include <algorithm>

namespace sorvane::css {
namespace {

constexpr CharKind kAlpha = CharKind::alpha();
constexpr CharKind kDigit = CharKind::digit();
constexpr CharKind sp(char32_t c) { return CharKind::special(c); }

constexpr CharKind kNameChars[] = {kAlpha, kDigit, sp('-'), sp('_')};
constexpr CharKind kAlphaOnly[] = {kAlpha};
constexpr CharKind kIdFirst[] = {kAlpha, sp('_'), sp('-')};
// An id or class made only of '-' and '_' is refused.
constexpr CharKind kIdExclusive[] = {sp('-'), sp('_')};
constexpr CharKind kKeywordChars[] = {kAlpha, sp('-')};
constexpr CharKind kAttrChars[] = {kAlpha, kDigit, sp('-'), sp('_'), sp(':'), sp('.')};
constexpr CharKind kAttrExclusive[] = {kDigit, sp('-'), sp('_'), sp(':'), sp('.')};

constexpr char32_t kNameStops[] = {'[', '#', ':', '.', ' ', '\n'};
constexpr char32_t kKeywordStops[] = {'(', ':', '.', '#', ' ', '>', '~', '+', '\n'};
constexpr char32_t kAttrStops[] = {']'};

}  // namespace

// A non-ASCII letter such as 'é' is kSpecial carrying itself, so it belongs only to a set that
// lists that exact character.
CharKind CharKind::of(char32_t c) {
  if (code_point_is_ascii_alpha(c)) return alpha();
  if (code_point_is_ascii_digit(c)) return digit();
  return special(c);
}

bool TextPattern::contains(std::span<const CharKind> set, CharKind kind) {
  return std::find(set.begin(), set.end(), kind) != set.end();
}

bool TextPattern::stops_at(char32_t c) const { return std::find(stop.begin(), stop.end(), c) != stop.end(); }

constinit const TextPattern kTagNamePattern{kNameChars, kAlphaOnly, {}, kNameStops};
constinit const TextPattern kIdClassNamePattern{kNameChars, kIdFirst, kIdExclusive, kNameStops};
constinit const TextPattern kPseudoKeywordPattern{kKeywordChars, kAlphaOnly, {}, kKeywordStops};
constinit const TextPattern kAttributeNamePattern{kAttrChars, kAlphaOnly, kAttrExclusive, kAttrStops};
// No exclusive set and no stops: the name ends only at a character outside its sets.
constinit const TextPattern kEvenOddPattern{kAlphaOnly, kAlphaOnly, {}, {}};

}  // namespace sorvane::css
