// Full lower-case mapping with the Final_Sigma context.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "unicode/tables.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::unicode {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// Appends the unconditional full lower-case mapping of c.
void append_lower(char32_t c, std::string& out) {
  using detail::kLowerRuns;
  using detail::kLowerRunsSize;
  const detail::LowerRun* it = std::upper_bound(
      kLowerRuns, kLowerRuns + kLowerRunsSize, c,
      [](char32_t v, const detail::LowerRun& r) { return v < r.first; });
  if (it != kLowerRuns) {
    const detail::LowerRun& r = *(it - 1);
    const char32_t offset = c - r.first;
    if (offset <= r.span && offset % r.stride == 0) {
      append_utf8(static_cast<char32_t>(static_cast<int32_t>(c) + r.delta), out);
      return;
    }
  }
  for (size_t i = 0; i < detail::kLowerSpecialSize; ++i) {
    const detail::LowerSpecial& s = detail::kLowerSpecial[i];
    if (s.code_point == c) {
      for (char32_t to : s.to) {
        if (to != 0) append_utf8(to, out);
      }
      return;
    }
  }
  append_utf8(c, out);
}

// The second half of Final_Sigma: no cased letter follows after any number of
// case-ignorable ones. A letter that is both counts as cased. Each code point
// is scanned by at most one sigma (the scan stops at the next non-ignorable
// one), so the whole mapping stays linear.
bool followed_by_cased(const char* p, const char* end) {
  while (p < end) {
    const char32_t c = decode_utf8(p, end);
    if (is_cased(c)) return true;
    if (!is_case_ignorable(c)) return false;
  }
  return false;
}

// Final_Sigma's first half as a running state: updated with each code point,
// it says whether a cased letter comes before the next one with only
// case-ignorable code points between.
void track_cased(char32_t c, bool& after_cased) {
  if (is_cased(c)) {
    after_cased = true;
  } else if (!is_case_ignorable(c)) {
    after_cased = false;
  }
}

}  // namespace

void to_lower_full(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  bool after_cased = false;
  while (p < end) {
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    if (p != run) {
      const size_t from = out.size();
      out.append(run, static_cast<size_t>(p - run));
      for (size_t i = from; i < out.size(); ++i) out[i] = to_ascii_lower(out[i]);
      // Only the run's last non-ignorable character matters to Final_Sigma.
      for (const char* q = p; q != run;) {
        const auto b = static_cast<unsigned char>(*--q);
        if (!is_case_ignorable(b)) {
          after_cased = is_cased(b);
          break;
        }
      }
      if (p == end) break;
    }
    const char32_t c = decode_utf8(p, end);
    if (c == kCapitalSigma) {
      append_utf8(after_cased && !followed_by_cased(p, end) ? kFinalSigma : kSmallSigma, out);
    } else {
      append_lower(c, out);
    }
    track_cased(c, after_cased);
  }
}

std::string to_lower_full(std::string_view utf8) {
  std::string out;
  to_lower_full(utf8, out);
  return out;
}

}  // namespace sorvane::unicode
