// Key order of the sort index and the grapheme count it starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive/doc_record.h"
#include "archive/tables.h"

namespace sorvane::archive {
namespace {

std::vector<DocEntry> entries_for(const std::vector<std::string>& keys) {
  std::vector<DocEntry> out;
  for (const std::string& k : keys) out.push_back({k, static_cast<uint16_t>(key_grapheme_count(k)), 0, 0, 0});
  return out;
}

std::vector<std::string> sorted_keys(const std::vector<std::string>& keys) {
  std::vector<DocEntry> entries = entries_for(keys);
  std::vector<std::string> out;
  for (uint32_t i : sort_doc_order(entries)) out.push_back(entries[i].key);
  return out;
}

TEST(SortIndex, KeyOrder) {
  const std::string e_acute = "\xC3\xA9";      // U+00E9
  const std::string e_combining = "e\xCC\x81";  // U+0065 U+0301
  const std::string long_key(65'537, 'a');      // stored as 1 grapheme
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> order;
  } cases[] = {
      {"graphemes first", {"b", "aa", "a"}, {"a", "b", "aa"}},
      {"then bytes", {"ab", e_acute, e_combining}, {e_combining, e_acute, "ab"}},
      {"a prefix first", {e_combining, "e"}, {"e", e_combining}},
      {"count kept modulo 65536", {"cc", "b", long_key}, {long_key, "b", "cc"}},
      {"empty key first", {"x", ""}, {"", "x"}},
      {"unsigned bytes", {"\xC3\xA9", "z"}, {"z", "\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sorted_keys(c.keys), c.order);
  }
}

TEST(SortIndex, GraphemeCounts) {
  struct Case {
    std::string key;
    uint32_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\xCC\x81", 1},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},  // one flag: two regional indicators
      {"\r\n", 1},
      {std::string(65'537, 'a'), 65'537},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.size());
    EXPECT_EQ(key_grapheme_count(c.key), c.count);
  }
  EXPECT_EQ(prepare_document(std::string(65'537, 'a'), {}).grapheme_count, 1);
}

TEST(SortIndex, LargeInputsSortLikeSmallOnes) {
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    std::string k;
    for (int n = static_cast<int>(rng() % 6); n >= 0; --n) k += static_cast<char>('a' + rng() % 3);
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  std::vector<std::string> expected = keys;
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return key_order_less(static_cast<uint16_t>(key_grapheme_count(a)), a,
                          static_cast<uint16_t>(key_grapheme_count(b)), b);
  });
  EXPECT_EQ(sorted_keys(keys), expected);
  // Insertion sort for up to 20 entries gives the same order.
  std::vector<std::string> few(keys.begin(), keys.begin() + 20);
  std::vector<std::string> few_expected = sorted_keys(std::vector<std::string>(few.rbegin(), few.rend()));
  EXPECT_EQ(sorted_keys(few), few_expected);
}

}  // namespace
}  // namespace sorvane::archive
