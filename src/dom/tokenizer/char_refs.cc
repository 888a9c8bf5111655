/*
 * Looks up HTML named character references in a generated table and resolves numeric ones. The
 * named lookup starts from the entries for the text's first letter. It narrows that range one byte
 * at a time with binary searches, and keeps the last entry whose whole name has been matched, so
 * the result is the longest name that prefixes the text. The match is then turned into one or two
 * code points and their UTF-8 bytes.
 */
#include "dom/tokenizer/char_refs.h"

#include <algorithm>

#include "dom/tokenizer/char_refs_table.h"
#include "unicode/utf8.h"

namespace sorvane::dom::html {

namespace {

using char_refs_table::Entry;
using char_refs_table::kEntries;
using char_refs_table::kNamePool;

// Maps A-Z to 0-25 and a-z to 26-51; kLetterStart[letter] and kLetterStart[letter + 1] bound the
// table entries that begin with that letter, and any other byte means no name can match.
int letter_index(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
  return -1;
}

unsigned char name_byte(const Entry& e, size_t i) {
  return static_cast<unsigned char>(kNamePool[e.name_offset + i]);
}

// windows-1252 meaning of 0x80-0x9F; 0 where that encoding leaves the byte
// undefined (the reference then keeps its value).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_noncharacter(uint32_t v) {
  // The mask test catches the last two code points of every plane, for example 0xFFFE, 0x1FFFF and
  // 0x10FFFE, since callers pass values no larger than 0x10FFFF by this point.
  return (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE;
}

}  // namespace

NamedCharRef match_named_char_ref(std::string_view text) {
  NamedCharRef result;
  if (text.empty()) return result;
  const int letter = letter_index(static_cast<unsigned char>(text[0]));
  if (letter < 0) return result;

  // [lo, hi) holds the names whose first k bytes equal text's. The one name
  // of exactly k bytes, if any, sorts first; the others are sorted by byte k.
  const Entry* lo = kEntries + char_refs_table::kLetterStart[letter];
  const Entry* hi = kEntries + char_refs_table::kLetterStart[letter + 1];
  const Entry* best = nullptr;
  size_t k = 1;
  // No name is longer than kMaxNameLength, so no more of the text is ever read, however long it
  // is.
  const size_t limit = std::min(text.size(), char_refs_table::kMaxNameLength);
  while (lo < hi) {
    // The entry of exactly k bytes equals text[0, k) and becomes the longest match so far.
    // Stepping past it leaves only entries that have a byte at k for the searches below to read.
    if (lo->name_length == k) {
      best = lo;
      ++lo;
    }
    // At k == limit, text[k] would lie past the text or past any name, so the narrowing stops with
    // the best match found.
    if (k == limit || lo == hi) break;
    const unsigned char c = static_cast<unsigned char>(text[k]);
    lo = std::lower_bound(lo, hi, c, [k](const Entry& e, unsigned char v) {
      return name_byte(e, k) < v;
    });
    hi = std::upper_bound(lo, hi, c, [k](unsigned char v, const Entry& e) {
      return v < name_byte(e, k);
    });
    ++k;
  }
  if (best == nullptr) return result;

  result.length = best->name_length;
  result.code_points[0] = best->first;
  result.code_point_count = 1;
  result.utf8_length = static_cast<uint8_t>(unicode::encode_utf8(best->first, result.utf8));
  // A second code point is stored as an index into kSecondCodePoints, and 0 means the name stands
  // for one code point only.
  if (best->second != 0) {
    const char32_t second = char_refs_table::kSecondCodePoints[best->second];
    result.code_points[1] = second;
    result.code_point_count = 2;
    result.utf8_length += static_cast<uint8_t>(unicode::encode_utf8(second, result.utf8 + result.utf8_length));
  }
  return result;
}

size_t named_char_ref_count() { return char_refs_table::kEntryCount; }

NumericCharRef resolve_numeric_char_ref(uint32_t value) {
  NumericCharRef r;
  r.code_point = value;
  auto fail = [&r](ParseError e, char32_t replacement) {
    r.has_error = true;
    r.error = e;
    r.code_point = replacement;
  };
  if (value == 0) {
    fail(ParseError::kNullCharacterReference, 0xFFFD);
  } else if (value > 0x10FFFF) {
    fail(ParseError::kCharacterReferenceOutsideUnicodeRange, 0xFFFD);
  } else if (value >= 0xD800 && value <= 0xDFFF) {
    fail(ParseError::kSurrogateCharacterReference, 0xFFFD);
  } else if (is_noncharacter(value)) {
    fail(ParseError::kNoncharacterCharacterReference, value);
  } else if (value == 0x0D || ((value < 0x20 || (value >= 0x7F && value <= 0x9F)) &&
                               value != 0x09 && value != 0x0A && value != 0x0C)) {
    char32_t replacement = value;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) {
      replacement = kWindows1252[value - 0x80];
    }
    fail(ParseError::kControlCharacterReference, replacement);
  }
  return r;
}

}  // namespace sorvane::dom::html
