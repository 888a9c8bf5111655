// The symbol index of a finished pool must be the plain bytewise order that
// std::sort gives, whatever path the radix sort takes: short pools, pools
// past the radix threshold, NUL bytes, prefixes of one another and groups
// that share more than the key offset bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dom/string_heap.h"

namespace sorvane::dom {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> strings;  // distinct
};

std::string with_nul(std::string s) { return s + std::string(1, '\0') + s; }

std::vector<std::string> generated(size_t count, const std::string& prefix, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string s = prefix;
    size_t len = rng() % 20;
    // A small alphabet with NUL and a high byte, so that ties and prefixes abound.
    for (size_t k = 0; k < len; ++k) s += "\0a\xff"[rng() % 3];
    out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

std::vector<Case> cases() {
  std::string long_prefix(70, 'p');
  std::string prefix_100 = "https://www.example.com/" + std::string(76, 'x');
  return {
      {"few_strings", {"b", "a", "", "ab", "aa"}},
      {"nul_bytes", {std::string("a\0", 2), "a", std::string("a\0\0", 3), std::string("\0", 1), "", with_nul("z")}},
      {"prefixes_past_eight_bytes", {"abcdefgh", "abcdefghi", "abcdefg", "abcdefgh\x01", "abcdefgi"}},
      {"over_64_strings", generated(300, "", 1)},
      {"over_64_sharing_a_long_prefix", generated(300, long_prefix, 2)},
      {"sharing_100_bytes", generated(200, prefix_100, 3)},
      {"below_the_radix_threshold_long_prefix", generated(40, long_prefix, 4)},
  };
}

class SymbolIndexTest : public ::testing::TestWithParam<Case> {};

TEST_P(SymbolIndexTest, IndexIsBytewiseOrder) {
  const std::vector<std::string>& strings = GetParam().strings;
  Interner in;
  for (const std::string& s : strings) ASSERT_TRUE(in.intern(s, 61'184).ok);
  SymbolTable table = finish_symbol_table(std::move(in));

  std::vector<uint16_t> expected(strings.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint16_t>(i);
  std::sort(expected.begin(), expected.end(),
            [&](uint16_t a, uint16_t b) { return std::string_view(strings[a]) < std::string_view(strings[b]); });
  EXPECT_EQ(std::vector<uint16_t>(table.index().begin(), table.index().end()), expected);

  SymbolTableView view = table.view();
  for (size_t i = 0; i < strings.size(); ++i) {
    SymbolTableView::Found f = view.find(strings[i]);
    EXPECT_TRUE(f.found) << i;
    EXPECT_EQ(f.id, i);
  }
}

INSTANTIATE_TEST_SUITE_P(Pools, SymbolIndexTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::dom
