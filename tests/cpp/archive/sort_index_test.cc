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

// Two dozen keys in key order, worked out by hand: grapheme count first, then
// the bytes as unsigned values, a prefix before its extensions.
std::vector<std::string> keys_in_key_order() {
  return {
      "",                                   // 0 graphemes
      "\r\n",                               // 1: CR LF is one cluster; 0x0D
      "A",                                  // 0x41
      "Z",                                  // 0x5A
      "a",                                  // 0x61
      std::string(65'537, 'a'),             // 65,537 clusters, stored as 1; "a" is its prefix
      "b",                                  // 0x62
      "e",                                  // 0x65
      "e\xCC\x81",                          // e + combining acute: 0x65 0xCC
      "z",                                  // 0x7A
      "\xC3\xA9",                           // U+00E9
      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",  // one flag, two regional indicators
      "\r\na",                              // 2 graphemes; 0x0D
      "aa",                                 // 0x61 0x61
      "ab",                                 // 0x61 0x62
      "a\xC3\xA9",                          // 0x61 0xC3
      "ba",                                 // 0x62
      "e\xCC\x81" "e",                      // 0x65 0xCC
      "zz",                                 // 0x7A
      "aaa",                                // 3 graphemes
      "aab",
      "abc",
      "b\r\nc",                             // 0x62 0x0D
      "bbb",                                // 0x62 0x62
  };
}

std::vector<std::string> in_order_of(const std::vector<std::string>& subset) {
  std::vector<std::string> out;
  for (const std::string& k : keys_in_key_order()) {
    if (std::find(subset.begin(), subset.end(), k) != subset.end()) out.push_back(k);
  }
  return out;
}

// Over 20 keys the merge sort runs, up to 20 the insertion sort; both must
// give the hand-written order from any starting order.
TEST(SortIndex, HandWrittenOrderFromAnyInputOrder) {
  const std::vector<std::string> expected = keys_in_key_order();
  ASSERT_GT(expected.size(), 20u);
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  std::vector<std::string> shuffled = expected;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const std::vector<std::string>& input : {expected, reversed, shuffled}) {
    EXPECT_EQ(sorted_keys(input), expected);
    std::vector<std::string> few(input.begin(), input.begin() + 20);
    EXPECT_EQ(sorted_keys(few), in_order_of(few));
  }
}

}  // namespace
}  // namespace sorvane::archive
