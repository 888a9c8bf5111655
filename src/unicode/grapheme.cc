// Extended grapheme cluster boundaries, UAX #29 of Unicode 15.0.
#include <cstddef>
#include <cstdint>

#include "unicode/tables.h"
#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::unicode {
namespace {

using GB = GraphemeBreak;

bool is_control_like(GB b) { return b == GB::kControl || b == GB::kCR || b == GB::kLF; }

// Walks code points left to right and tells where clusters start. Besides the
// previous code point's class it keeps the two pieces of longer context the
// rules need: the parity of the regional indicator run (GB12/GB13) and
// whether an emoji ZWJ sequence is open (GB11).
class Segmenter {
 public:
  Segmenter() = default;
  // Starts after a known code point; used when a scan resumes past ASCII.
  explicit Segmenter(GB prev) : prev_(prev), started_(true) {}

  // True when a cluster starts at a code point with grapheme table value v.
  bool starts_cluster(uint8_t v) {
    const GB cur = static_cast<GB>(v & detail::kGraphemeBreakMask);
    const bool pict = (v & detail::kGraphemeExtPictBit) != 0;
    const bool brk = started_ && breaks(cur, pict);
    if (cur == GB::kRegionalIndicator) {
      ri_odd_ = !ri_odd_;
    } else {
      ri_odd_ = false;
    }
    if (pict) {
      emoji_ = Emoji::kPict;
    } else if (emoji_ == Emoji::kPict && cur == GB::kExtend) {
      // ExtPict Extend* keeps the sequence open.
    } else if (emoji_ == Emoji::kPict && cur == GB::kZWJ) {
      emoji_ = Emoji::kPictZwj;
    } else {
      emoji_ = Emoji::kNone;
    }
    const bool first = !started_;
    prev_ = cur;
    started_ = true;
    return brk || first;
  }

 private:
  enum class Emoji : uint8_t { kNone, kPict, kPictZwj };

  // The rules in UAX #29 order; the first that applies decides.
  bool breaks(GB cur, bool pict) const {
    if (prev_ == GB::kCR && cur == GB::kLF) return false;                          // GB3
    if (is_control_like(prev_)) return true;                                        // GB4
    if (is_control_like(cur)) return true;                                          // GB5
    if (prev_ == GB::kL &&
        (cur == GB::kL || cur == GB::kV || cur == GB::kLV || cur == GB::kLVT))
      return false;                                                                 // GB6
    if ((prev_ == GB::kLV || prev_ == GB::kV) && (cur == GB::kV || cur == GB::kT))
      return false;                                                                 // GB7
    if ((prev_ == GB::kLVT || prev_ == GB::kT) && cur == GB::kT) return false;      // GB8
    if (cur == GB::kExtend || cur == GB::kZWJ) return false;                        // GB9
    if (cur == GB::kSpacingMark) return false;                                      // GB9a
    if (prev_ == GB::kPrepend) return false;                                        // GB9b
    if (pict && emoji_ == Emoji::kPictZwj) return false;                            // GB11
    if (prev_ == GB::kRegionalIndicator && cur == GB::kRegionalIndicator && ri_odd_)
      return false;                                                                 // GB12/13
    return true;                                                                    // GB999
  }

  GB prev_ = GB::kOther;
  bool started_ = false;
  bool ri_odd_ = false;  // an odd number of regional indicators directly before
  Emoji emoji_ = Emoji::kNone;
};

GB ascii_break(unsigned char b) {
  if (b == '\r') return GB::kCR;
  if (b == '\n') return GB::kLF;
  if (b < 0x20 || b == 0x7F) return GB::kControl;
  return GB::kOther;
}

}  // namespace

size_t grapheme_count(std::string_view utf8) {
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  // Among ASCII only CR LF joins, so an ASCII prefix counts one per byte.
  size_t count = 0;
  unsigned char last = 0;
  while (p < end) {
    const auto b = static_cast<unsigned char>(*p);
    if (b >= 0x80) break;
    count += !(b == '\n' && last == '\r');
    last = b;
    ++p;
  }
  if (p == end) return count;
  Segmenter seg = p == utf8.data() ? Segmenter() : Segmenter(ascii_break(last));
  while (p < end) {
    const char32_t c = decode_utf8(p, end);
    count += seg.starts_cluster(detail::grapheme_value(c));
  }
  return count;
}

size_t next_grapheme_boundary(std::string_view utf8, size_t pos) {
  if (pos >= utf8.size()) return utf8.size();
  const char* begin = utf8.data();
  const char* end = begin + utf8.size();
  const char* p = begin + pos;
  Segmenter seg;
  seg.starts_cluster(detail::grapheme_value(decode_utf8(p, end)));
  while (p < end) {
    const char* at = p;
    if (seg.starts_cluster(detail::grapheme_value(decode_utf8(p, end)))) {
      return static_cast<size_t>(at - begin);
    }
  }
  return utf8.size();
}

}  // namespace sorvane::unicode
