/*
 * Tests for the attribute store builder. Each (name symbol, value string) pair is interned once as
 * an entry, and equal value strings share one stored copy. Per-element runs list entry ids in
 * source order. The two size limits fail with a recorded error message. A finished store is read
 * through `view_of`, whose `get` resolves name symbols against an identities heap and fails on
 * names it cannot resolve.
 */
#include "dom/attr_store.h"

#include <gtest/gtest.h>

#include "common/invariant.h"

namespace sorvane::dom {
namespace {

TEST(AttrStore, EntriesAreUniquePairs) {
  AttrStoreBuilder b;
  // Ids come in first-seen order. `a3` repeats the pair of `a1` and gets 0 back. `a4` shares the
  // value "text" but has a new name, so it is a new entry, 2.
  auto a1 = b.intern_entry(179, "text");
  auto a2 = b.intern_entry(179, "hidden");
  auto a3 = b.intern_entry(179, "text");
  auto a4 = b.intern_entry(256, "text");
  ASSERT_TRUE(a1 && a2 && a3 && a4);
  EXPECT_EQ(*a1, 0);
  EXPECT_EQ(*a2, 1);
  EXPECT_EQ(*a3, 0);
  EXPECT_EQ(*a4, 2);
  AttrStore s = b.finish();
  EXPECT_EQ(s.entries.size(), 3u);
  // One end offset per distinct value string: "text" and "hidden".
  EXPECT_EQ(s.values.heap.ends.size(), 2u);  // "text" is stored once
  // Sorted by (name, value id): (179,0) (179,1) (256,0).
  EXPECT_EQ(std::vector<uint16_t>(s.entry_index().begin(), s.entry_index().end()), (std::vector<uint16_t>{0, 1, 2}));
  AttrStoreView v = view_of(s);
  // `find` takes a name and a value id. Value id 1 is "hidden", so it finds entry 1.
  EXPECT_EQ(v.find(179, 1), std::optional<uint16_t>(1));
  EXPECT_EQ(v.find(180, 0), std::nullopt);
}

TEST(AttrStore, RunsKeepSourceOrderAndSkipRepeats) {
  AttrStoreBuilder b;
  auto start = b.start_run(179, "a");
  ASSERT_TRUE(start);
  // `push_entry` appends to the run opened by `start_run`. The second "a" repeats the run's first
  // pair, so the run ends as {0, 1}.
  b.push_entry(*start, 179, "b");
  b.push_entry(*start, 179, "a");
  AttrStore s = b.finish();
  auto run = read_run(s.runs, *start);
  EXPECT_EQ(std::vector<uint16_t>(run.begin(), run.end()), (std::vector<uint16_t>{0, 1}));
}

TEST(AttrStore, EntryLimitIsRecordedOnce) {
  AttrStoreBuilder b;
  for (uint32_t i = 0; i < kMaxAttrEntries; ++i) {
    // This yields unique pairs with only 256 distinct value strings, so only the entry limit is
    // reached. For example, i = 300 gives name 257 and value "44".
    ASSERT_TRUE(b.intern_entry(static_cast<uint16_t>(256 + (i >> 8)), std::to_string(i & 0xFF)));
  }
  EXPECT_TRUE(b.error().empty());
  // A pair already present still resolves after the limit, because it needs no new entry.
  EXPECT_TRUE(b.intern_entry(256, "0"));  // existing pair
  EXPECT_FALSE(b.intern_entry(5000, "0"));
  EXPECT_EQ(b.error().message(), "attribute entries exceed 61,184");
}

TEST(AttrStore, ValueLimitIsRecorded) {
  AttrStoreBuilder b;
  // Every i is a new value string, so the value limit is reached before the entry limit.
  for (uint32_t i = 0; i < kMaxAttrValues; ++i) ASSERT_TRUE(b.intern_entry(1, std::to_string(i)));
  EXPECT_FALSE(b.intern_entry(1, "new"));
  EXPECT_EQ(b.error().message(), "attribute value strings exceed 61,184");
}

TEST(AttrStore, NamesBetweenTheTableAndIdentitiesAreBroken) {
  AttrStoreBuilder b;
  ASSERT_TRUE(b.intern_entry(200, "v"));
  ASSERT_TRUE(b.intern_entry(25, "w"));
  AttrStore s = b.finish();
  StringHeap identities;
  // The identities heap is empty. Entry 0, with name 200, must fail the invariant, while entry 1,
  // with name 25, resolves as the known name "class".
  try {
    (void)view_of(s).get(0, identities.view());
    FAIL();
  } catch (const InvariantError& e) {
    EXPECT_STREQ(e.what(), "std name sym is a valid HtmlAttr");
  }
  AttrStoreView::Attr a = view_of(s).get(1, identities.view());
  EXPECT_TRUE(a.known);
  EXPECT_EQ(a.name, "class");
  EXPECT_EQ(a.value, "w");
}

}  // namespace
}  // namespace sorvane::dom
