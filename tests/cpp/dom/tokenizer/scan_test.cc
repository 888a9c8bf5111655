#include "dom/tokenizer/scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace sorvane::dom::html {
namespace {

template <char... Cs>
const char* find_naive(const char* p, const char* end) {
  for (; p != end; ++p) {
    if (((*p == Cs) || ...)) return p;
  }
  return end;
}

// Checks every [begin, end) window of `buf` against the naive loop.
template <char... Cs>
void check_all_windows(const std::string& buf) {
  const char* base = buf.data();
  for (size_t b = 0; b <= buf.size(); ++b) {
    for (size_t e = b; e <= buf.size(); e += (e < b + 70 ? 1 : 7)) {
      const char* expected = find_naive<Cs...>(base + b, base + e);
      ASSERT_EQ(scan::find_scalar<Cs...>(base + b, base + e), expected) << "scalar b=" << b << " e=" << e;
#if defined(__SSE2__)
      ASSERT_EQ(scan::find_sse2<Cs...>(base + b, base + e), expected) << "sse2 b=" << b << " e=" << e;
#endif
      ASSERT_EQ(scan::find<Cs...>(base + b, base + e), expected);
    }
  }
}

// `per_mille` of the bytes come from `targets`; the others are any byte, or
// when `quiet_filler` only letters and bytes >= 0x80, so that long runs with
// no target occur and the block loops run to the end.
std::string random_buffer(std::mt19937& rng, size_t size, std::string_view targets, int per_mille,
                          bool quiet_filler) {
  std::uniform_int_distribution<int> pick(0, 999);
  std::uniform_int_distribution<size_t> which(0, targets.size() - 1);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> quiet_byte(0, 26 + 127);
  std::string s(size, 'a');
  for (char& c : s) {
    if (pick(rng) < per_mille) {
      c = targets[which(rng)];
    } else if (quiet_filler) {
      const int v = quiet_byte(rng);
      c = static_cast<char>(v < 26 ? 'a' + v : 0x80 + (v - 26));
    } else {
      c = static_cast<char>(any_byte(rng));
    }
  }
  return s;
}

TEST(Scan, AgreesWithNaiveLoopOnRandomBuffers) {
  std::mt19937 rng(12345);
  constexpr std::string_view kTargets("<&\0-]\"'>=`\t\n\f ", 15);
  for (int round = 0; round < 12; ++round) {
    const int per_mille = round % 3 == 0 ? 5 : (round % 3 == 1 ? 60 : 400);
    const size_t size = 100 + static_cast<size_t>(round) * 7;
    const std::string buf = random_buffer(rng, size, kTargets, per_mille, round % 2 == 0);
    check_all_windows<'<', '&', '\0'>(buf);
    check_all_windows<'-', '<', '\0'>(buf);
    check_all_windows<']'>(buf);
    check_all_windows<'\t', '\n', '\f', ' ', '&', '>', '\0', '"', '\'', '<', '=', '`'>(buf);
  }
}

TEST(Scan, OneTargetAtEveryPosition) {
  for (size_t size = 0; size <= 80; ++size) {
    for (size_t at = 0; at <= size; ++at) {
      std::string buf(size, 'x');
      if (at < size) buf[at] = '\0';
      const char* b = buf.data();
      const char* e = b + size;
      const char* expected = b + at;
      ASSERT_EQ((scan::find_scalar<'<', '\0'>(b, e)), expected) << size << " " << at;
#if defined(__SSE2__)
      ASSERT_EQ((scan::find_sse2<'<', '\0'>(b, e)), expected) << size << " " << at;
#endif
    }
  }
}

TEST(Scan, HighBytesAreNotTargets) {
  // 0x80-0xFF bytes are signed negative as char: the SWAR and SSE2 compares
  // must not confuse them with targets.
  std::string buf;
  for (int i = 0x80; i <= 0xFF; ++i) buf.push_back(static_cast<char>(i));
  buf += "<";
  const char* expected = buf.data() + buf.size() - 1;
  EXPECT_EQ((scan::find_scalar<'<', '&', '\0'>(buf.data(), buf.data() + buf.size())), expected);
  EXPECT_EQ((scan::find<'<', '&', '\0'>(buf.data(), buf.data() + buf.size())), expected);
  EXPECT_EQ((scan::find_scalar<'\xFF'>(buf.data(), buf.data() + buf.size())), buf.data() + 0x7F);
  EXPECT_EQ((scan::find<'\xFF'>(buf.data(), buf.data() + buf.size())), buf.data() + 0x7F);
}

}  // namespace
}  // namespace sorvane::dom::html
