/*
 * Tests the string interner, the symbol table made from it, the raw string heap, the run arena and
 * the extended tag codes. An Interner hands out ids in first-seen order and appends each new
 * string to its heap, whose ends vector holds the end offset of each string. finish_symbol_table
 * consumes the interner and adds an index of ids in bytewise order, which find searches. The run
 * arena packs runs of 16-bit items, each ended by kRunEnd, into one vector.
 */
#include "dom/string_heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/invariant.h"
#include "dom/ext_tags.h"
#include "dom/runs.h"

namespace sorvane::dom {
namespace {

// Interns each string under the given count cap, marks the test failed on any refusal, and returns
// the ids in input order.
std::vector<uint16_t> intern_all(Interner& in, std::vector<std::string> items, uint32_t cap = 61'184) {
  std::vector<uint16_t> ids;
  for (const auto& s : items) {
    InternResult r = in.intern(s, cap);
    EXPECT_TRUE(r.ok) << s;
    ids.push_back(r.id);
  }
  return ids;
}

TEST(Interner, HandsOutIdsInFirstSeenOrder) {
  Interner in;
  EXPECT_EQ(intern_all(in, {"b", "a", "b"}), (std::vector<uint16_t>{0, 1, 0}));
  // ends holds a running end offset: "b" ends at 1 and "a" at 2.
  EXPECT_EQ(in.heap().ends, (std::vector<uint32_t>{1, 2}));
  SymbolTable t = finish_symbol_table(std::move(in));
  // In bytewise order, "a" (id 1) comes before "b" (id 0).
  EXPECT_EQ(std::vector<uint16_t>(t.index().begin(), t.index().end()), (std::vector<uint16_t>{1, 0}));
}

TEST(Interner, IndexIsBytewiseShorterFirst) {
  Interner in;
  intern_all(in, {"ab", "a", "b", "", "\xC3\xA9", "Z"});
  SymbolTable t = finish_symbol_table(std::move(in));
  // "" < "Z" < "a" < "ab" < "b" < "é" (bytes compare unsigned)
  EXPECT_EQ(std::vector<uint16_t>(t.index().begin(), t.index().end()), (std::vector<uint16_t>{3, 5, 1, 0, 2, 4}));
}

TEST(Interner, EmptyStringInternsOnce) {
  Interner in;
  EXPECT_EQ(intern_all(in, {"", "x", ""}), (std::vector<uint16_t>{0, 1, 0}));
  // The empty string ends at offset 0 and takes no bytes.
  EXPECT_EQ(in.heap().ends, (std::vector<uint32_t>{0, 1}));
}

TEST(Interner, CapRefusesOnlyNewStrings) {
  Interner in;
  // With a cap of 2 the pool is full after x and y. z is refused as over the count, while x,
  // already present, still gets its id.
  intern_all(in, {"x", "y"}, 2);
  InternResult z = in.intern("z", 2);
  EXPECT_FALSE(z.ok);
  EXPECT_EQ(z.refusal, InternRefusal::kCount);
  InternResult x = in.intern("x", 2);
  EXPECT_TRUE(x.ok);
  EXPECT_EQ(x.id, 0);
  EXPECT_EQ(in.count(), 2u);
}

TEST(Interner, ManyStringsSurviveRehashing) {
  Interner in;
  // 5000 strings force the table to grow; the second pass must return the same ids.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(in.intern("s" + std::to_string(i), 61'184).id, i);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(in.intern("s" + std::to_string(i), 61'184).id, i);
  SymbolTable t = finish_symbol_table(std::move(in));
  for (int i = 0; i < 5000; i += 7) {
    auto f = t.view().find("s" + std::to_string(i));
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.id, i);
  }
}

TEST(SymbolTable, FindReportsInsertionPositionWhenAbsent) {
  Interner in;
  intern_all(in, {"ab"});
  SymbolTable t = finish_symbol_table(std::move(in));
  struct Case {
    const char* wanted;
    bool found;
    uint32_t position;
  } cases[] = {{"a", false, 0}, {"abc", false, 1}, {"ab", true, 0}, {"", false, 0}, {"b", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    auto f = t.view().find(c.wanted);
    EXPECT_EQ(f.found, c.found);
    if (!c.found) {
      EXPECT_EQ(f.position, c.position);
    }
  }
}

TEST(StringHeap, OutOfRangeIdIsABrokenInvariant) {
  StringHeap h;
  // ends {2} over "ab" makes one string of both bytes; id 1 has no end entry.
  h.ends = {2};
  h.bytes = "ab";
  EXPECT_EQ(h.view().get(0), "ab");
  EXPECT_THROW(h.view().get(1), InvariantError);
  h.ends = {5};  // ends past the bytes, as a damaged archive could hold
  EXPECT_THROW(h.view().get(0), InvariantError);
}

TEST(RunArena, RunsSkipDuplicatesAndEndAtTheTerminator) {
  RunArena arena;
  uint16_t first, second;
  // start_run stores its item and a terminator at the returned offset. extend_last_run inserts
  // before the terminator and skips an item already in the run, so 4 is not stored twice.
  ASSERT_TRUE(arena.start_run(4, &first));
  ASSERT_TRUE(arena.extend_last_run(first, 5));
  ASSERT_TRUE(arena.extend_last_run(first, 4));
  ASSERT_TRUE(arena.start_run(9, &second));
  EXPECT_EQ(first, 0);
  // The first run uses items 0 to 2, so the second starts at 3.
  EXPECT_EQ(second, 3);
  EXPECT_EQ(arena.items(), (std::vector<uint16_t>{4, 5, kRunEnd, 9, kRunEnd}));
  auto run = read_run(arena.items(), first);
  EXPECT_EQ(std::vector<uint16_t>(run.begin(), run.end()), (std::vector<uint16_t>{4, 5}));
  // kRunEnd as a start means no run and reads as empty; an offset past the items is refused.
  EXPECT_TRUE(read_run(arena.items(), kRunEnd).empty());
  EXPECT_THROW(read_run(arena.items(), 200), InvariantError);
}

TEST(RunArena, HoldsAtMost65535Items) {
  RunArena arena;
  uint16_t start = 0;
  ASSERT_TRUE(arena.start_run(0, &start));
  uint16_t item = 1;
  while (arena.items().size() < kMaxRunItems) ASSERT_TRUE(arena.extend_last_run(start, item++));
  EXPECT_FALSE(arena.extend_last_run(start, item));
  EXPECT_TRUE(arena.extend_last_run(start, 0));  // already in the run: nothing to add
  uint16_t other;
  EXPECT_FALSE(arena.start_run(1, &other));
}

TEST(ExtTags, SixtyThreeSlotsThenTheSideMap) {
  ExtTags ext;
  // The first 63 names take code 192 plus the name; the second argument is the node id.
  for (uint16_t name = 0; name < 63; ++name) EXPECT_EQ(ext.code_for(name, name + 1), 192 + name);
  // Name 63 finds no free code, so it is recorded against node 100 in the side map; name 5 keeps
  // code 197 when reused.
  EXPECT_EQ(ext.code_for(63, 100), kExtSideMapKind);
  EXPECT_EQ(ext.code_for(5, 101), 197);
  EXPECT_EQ(ext.code_for(64, 102), kExtSideMapKind);
  ExtTagsView v = ext.view();
  // name_id(node, raw kind) looks the node up in the side map when given 255; otherwise the code
  // gives the name, 197 - 192 = 5. Node 101 got code 197, so it has no side map entry and the
  // lookup is refused.
  EXPECT_EQ(v.name_id(100, 255), 63);
  EXPECT_EQ(v.name_id(102, 255), 64);
  EXPECT_EQ(v.name_id(7, 197), 5);
  EXPECT_THROW(v.name_id(101, 255), InvariantError);
}

}  // namespace
}  // namespace sorvane::dom
