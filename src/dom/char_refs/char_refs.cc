/*
 * Finds the longest named character reference at the start of a text by narrowing a range of the
 * sorted generated table one byte at a time, then encodes its one or two code points as UTF-8. The
 * first byte picks a letter's block through kLetterStart. Each later byte narrows the block with
 * two binary searches on that byte position. A name whose length equals the bytes matched so far
 * is kept as the best candidate before narrowing further.
 */
#include "dom/char_refs/char_refs.h"

#include <algorithm>

#include "common/ascii.h"
#include "dom/char_refs/char_refs_table.h"
#include "unicode/utf8.h"

namespace sorvane::dom::html {

namespace {

using char_refs_table::Entry;
using char_refs_table::kEntries;
using char_refs_table::kNamePool;

// Maps A-Z to 0-25 and a-z to 26-51, the numbering of kLetterStart; any other first byte can start
// no name.
int letter_index(unsigned char c) {
  if (is_ascii_upper(static_cast<char>(c))) return c - 'A';
  if (is_ascii_lower(static_cast<char>(c))) return 26 + (c - 'a');
  return -1;
}

unsigned char name_byte(const Entry& e, size_t i) {
  return static_cast<unsigned char>(kNamePool[e.name_offset + i]);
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
  const size_t limit = std::min(text.size(), char_refs_table::kMaxNameLength);
  while (lo < hi) {
    // Only the first row can be exactly k bytes long, since a name sorts before every longer name
    // it starts; taking it and stepping past it leaves only rows that have a byte k to compare.
    if (lo->name_length == k) {
      best = lo;
      ++lo;
    }
    // Stops when the text or the 32-byte limit runs out or the range empties; for "notit;" the row
    // "not" becomes best at k = 3, then no "noti" name has 't' at byte 4, the range empties and
    // "not" is the answer.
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
  // A second of 0 means a single code point; otherwise it indexes kSecondCodePoints, and its UTF-8
  // goes right after the first's in the 8-byte buffer.
  if (best->second != 0) {
    const char32_t second = char_refs_table::kSecondCodePoints[best->second];
    result.code_points[1] = second;
    result.code_point_count = 2;
    result.utf8_length += static_cast<uint8_t>(unicode::encode_utf8(second, result.utf8 + result.utf8_length));
  }
  return result;
}

size_t named_char_ref_count() { return char_refs_table::kEntryCount; }

}  // namespace sorvane::dom::html
