// Character classes of selector names and the name patterns built from them.
#pragma once

#include <cstdint>
#include <span>

#include "common/ascii.h"

namespace sorvane::css {

// The ASCII classes of common/ascii.h for a code point of the selector text.
constexpr bool code_point_is_ascii_alpha(char32_t c) { return c < 0x80 && is_ascii_alpha(static_cast<char>(c)); }
constexpr bool code_point_is_ascii_digit(char32_t c) { return c < 0x80 && is_ascii_digit(static_cast<char>(c)); }

// A character's class: an ASCII letter, an ASCII digit, or itself.
struct CharKind {
  enum Tag : uint8_t { kAlpha, kDigit, kSpecial };
  Tag tag;
  char32_t ch = 0;  // for kSpecial

  static constexpr CharKind alpha() { return {kAlpha, 0}; }
  static constexpr CharKind digit() { return {kDigit, 0}; }
  static constexpr CharKind special(char32_t c) { return {kSpecial, c}; }
  static CharKind of(char32_t c);

  friend constexpr bool operator==(CharKind a, CharKind b) { return a.tag == b.tag && a.ch == b.ch; }
};

// What a name may hold. Each set keeps its insertion order, which shows in
// the "exclusively" message.
struct TextPattern {
  std::span<const CharKind> continuation;  // every character after the first
  std::span<const CharKind> first;         // the first character
  std::span<const CharKind> exclusive;     // a name made only of these is refused
  std::span<const char32_t> stop;          // ends a name; no name starts at one

  static bool contains(std::span<const CharKind> set, CharKind kind);
  bool stops_at(char32_t c) const;
};

extern const TextPattern kTagNamePattern;
extern const TextPattern kIdClassNamePattern;
extern const TextPattern kPseudoKeywordPattern;
extern const TextPattern kAttributeNamePattern;
extern const TextPattern kEvenOddPattern;

}  // namespace sorvane::css
