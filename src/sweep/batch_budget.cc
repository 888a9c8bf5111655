/*
 * Parses the batch byte budget in three steps: a UTF-8 check of the raw text, trimming of
 * White_Space by decoding code points, then an overflow-checked decimal parse; any failure yields
 * kDefaultBatchBytes.
 */
#include "sweep/batch_budget.h"

#include "common/ascii.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::sweep {
namespace {

std::string_view trim_white_space(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* first = end;  // start of the first character that is not white space
  const char* last = p;     // end of the last such character
  while (p < end) {
    const char* start = p;
    // Each pass decodes one code point and moves p past it, so last ends at the end of the last
    // non-space character, while spaces inside the text are kept.
    if (!unicode::is_white_space(unicode::decode_utf8(p, end))) {
      if (first == end) first = start;
      last = p;
    }
  }
  if (first == end) return {};
  return std::string_view(first, static_cast<size_t>(last - first));
}

std::optional<uint64_t> parse_u64_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Rejects before multiplying: for 18446744073709551616 the last step has value
    // 1844674407370955161 against (UINT64_MAX - 6) / 10 = 1844674407370955160, so it fails, while
    // ...615 passes.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

uint64_t parse_batch_budget(std::optional<std::string_view> value) {
  if (!value || !unicode::is_valid_utf8(*value)) return kDefaultBatchBytes;
  std::string_view text = trim_white_space(*value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_u64_digits(text).value_or(kDefaultBatchBytes);
}

}  // namespace sorvane::sweep
