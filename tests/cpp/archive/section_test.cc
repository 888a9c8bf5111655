// The section builder and the structural check: every serialised table reads
// back through the check, and each kind of broken layout is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/bundle_strings.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "common/le_bytes.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive/tables.h"

namespace sorvane::archive {
namespace {

using Bytes = std::vector<uint8_t>;

// Keys of 0, 1, 16, 17 and 101 bytes with their grapheme counts; "café-" plus 95 'z' is 101 bytes
// but 100 graphemes, and the last entry puts UINT64_MAX in two fields.
std::vector<DocEntry> sample_entries() {
  return {
      {"", 0, 1, 16, 280},
      {"a", 1, 2, 296, 288},
      {std::string(16, 'x'), 16, 3, 584, 296},
      {std::string(17, 'y'), 17, 4, 880, 304},
      {"caf\xC3\xA9-" + std::string(95, 'z'), 100, UINT64_MAX, UINT64_MAX, 8},
  };
}

Bytes doc_table() { return serialize_doc_table(sample_entries()).value(); }

// Only the 17- and 101-byte keys go ahead of the entries; 118 bytes pad by 2 to 120, a multiple of
// 8.
TEST(Sections, DocTableRoundTrip) {
  Bytes section = doc_table();
  ASSERT_EQ(section.size() % 8, 0u);
  // The two long keys first, then padding, then five entries, then the root.
  EXPECT_EQ(section.size(), 17u + 101u + 2u + 5 * kDocEntrySize + kTableRootSize);
  std::optional<DocTableView> view = DocTableView::check(section);
  ASSERT_TRUE(view.has_value());
  ASSERT_EQ(view->size(), 5u);
  std::vector<DocEntry> expected = sample_entries();
  for (size_t i = 0; i < expected.size(); ++i) {
    DocEntryRef e = view->entry(i);
    EXPECT_EQ(e.key, expected[i].key);
    EXPECT_EQ(e.content_hash, expected[i].content_hash);
    EXPECT_EQ(e.record_length, expected[i].record_length);
  }
  // load_doc_table must rebuild the exact input entries, including the extreme values.
  Result<std::vector<DocEntry>> loaded = load_doc_table(section);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, expected);
}

TEST(Sections, BundleTableAndSortIndexRoundTrip) {
  // Includes a 1u << 31 field to carry a value with the top bit of 32 set.
  std::vector<BundleEntry> bundles = {{0, 1000, 16, 4096}, {1000, 3, 99'999, 64}, {1003, 0, 1u << 31, 64}};
  Bytes section = serialize_bundle_table(bundles).value();
  EXPECT_EQ(section.size(), 3 * kBundleEntrySize + kTableRootSize);
  Result<std::vector<BundleEntry>> loaded = load_bundle_table(section);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, bundles);

  // Four bytes per index rounded up to 8: 0 indexes take 0 bytes, 3 take 16 and 4 take 16, each
  // plus the root.
  for (std::vector<uint32_t> order : {std::vector<uint32_t>{}, {2, 0, 1}, {5, 4, 3, 2}}) {
    Bytes index = serialize_sort_index(order).value();
    EXPECT_EQ(index.size(), (order.size() * 4 + 7) / 8 * 8 + kTableRootSize);
    std::optional<std::span<const uint32_t>> read = checked_sort_index(index);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::vector<uint32_t>(read->begin(), read->end()), order);
  }
}

// Any table with no entries serialises to 16 zero bytes, and checking such a root yields array
// offset 0.
TEST(Sections, EmptyTablesAreOneZeroRoot) {
  for (Bytes section :
       {serialize_doc_table({}).value(), serialize_bundle_table({}).value(), serialize_sort_index({}).value()}) {
    EXPECT_EQ(section, Bytes(16, 0));
  }
  for (RootType type : {RootType::kDocTable, RootType::kBundleTable, RootType::kSortIndex}) {
    EXPECT_EQ(checked_root(Bytes(16, 0), type), std::optional<size_t>(0));
  }
}

// Every mutation of a good section must be refused by its check.
struct Breakage {
  const char* name;
  RootType type;
  std::function<Bytes()> make;
  std::function<void(Bytes&)> edit;
};

void poke_u64(Bytes& b, size_t at, uint64_t v) { store_u64(b.data() + at, v); }
// Roots sit at the tail; table roots here are 16 bytes and the bundle-strings root is 64.
size_t root_of(const Bytes& b, size_t root_size) { return b.size() - root_size; }

// One document with 5 text bytes, a compressed end of 5 and a raw end of 9.
Bytes block() {
  BundleStrings s = new_bundle_strings(1);
  uint32_t comp[] = {5};
  uint32_t raw[] = {9};
  const uint8_t text[] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(append_document_strings(s, text, comp, raw).ok());
  return serialize_bundle_strings(s).value();
}

TEST(Sections, BrokenLayoutsAreRefused) {
  auto sort_index = [] { return serialize_sort_index(std::vector<uint32_t>{1, 0, 2}).value(); };
  const Breakage cases[] = {
      {"shorter than its root", RootType::kDocTable, doc_table, [](Bytes& b) { b.resize(8); }},
      {"key of out-of-line length 16", RootType::kDocTable, doc_table,
       [](Bytes& b) {
         // Entry 3 holds the 17-byte key; an out-of-line word claiming length 16 must be refused.
         size_t entries = b.size() - kTableRootSize - 5 * kDocEntrySize;
         poke_u64(b, entries + 3 * kDocEntrySize, out_of_line_string_word(16));
       }},
      {"inline key not UTF-8", RootType::kDocTable, doc_table,
       [](Bytes& b) {
         size_t entries = b.size() - kTableRootSize - 5 * kDocEntrySize;
         // Replaces entry 1's inline "a" with 0xC3 0x28, a lead byte followed by a
         // non-continuation byte.
         b[entries + kDocEntrySize] = 0xC3;
         b[entries + kDocEntrySize + 1] = 0x28;
       }},
      {"long key not UTF-8", RootType::kDocTable, doc_table, [](Bytes& b) { b[3] = 0xFF; }},
      {"keys out of order", RootType::kDocTable, doc_table,
       [](Bytes& b) {
         // Point the second long key at the first one's text.
         size_t entries = b.size() - kTableRootSize - 5 * kDocEntrySize;
         size_t field = entries + 4 * kDocEntrySize;
         store_u64(b.data() + field, out_of_line_string_word(17));
         // Distances are relative to the field, so field + (-field) is byte 0; entry 4 then
         // repeats entry 3's key.
         store_i64(b.data() + field + 8, -static_cast<int64_t>(field));
       }},
      {"long key text inside the entry array", RootType::kDocTable, doc_table,
       [](Bytes& b) {
         // The last long key, shortened to 17 bytes that are valid UTF-8 there
         // (entry 0's counters), so only the window refuses it.
         size_t entries = b.size() - kTableRootSize - 5 * kDocEntrySize;
         size_t field = entries + 4 * kDocEntrySize;
         store_u64(b.data() + field, out_of_line_string_word(17));
         // The target becomes entries + 16, inside entry 0.
         store_i64(b.data() + field + 8, static_cast<int64_t>(entries + 16) - static_cast<int64_t>(field));
       }},
      {"entry count overflows", RootType::kDocTable, doc_table,
       [](Bytes& b) { poke_u64(b, root_of(b, 16) + 8, uint64_t{1} << 60); }},
      {"entries reach into the root", RootType::kDocTable, doc_table,
       [](Bytes& b) { poke_u64(b, root_of(b, 16) + 8, 6); }},
      {"distance before the section", RootType::kSortIndex, sort_index,
       [](Bytes& b) { poke_u64(b, root_of(b, 16), static_cast<uint64_t>(-1000)); }},
      {"distance past the section", RootType::kSortIndex, sort_index,
       [](Bytes& b) { poke_u64(b, root_of(b, 16), 1000); }},
      {"distance wraps", RootType::kSortIndex, sort_index,
       [](Bytes& b) { poke_u64(b, root_of(b, 16), uint64_t{1} << 63); }},
      {"sort index count wraps its byte size to 0", RootType::kSortIndex, sort_index,
       [](Bytes& b) { poke_u64(b, root_of(b, 16) + 8, uint64_t{1} << 62); }},
      {"sort index misaligned", RootType::kSortIndex, sort_index,
       [](Bytes& b) { poke_u64(b, root_of(b, 16), static_cast<uint64_t>(-int64_t(root_of(b, 16)) + 2)); }},
      {"byte array over 2^63", RootType::kBundleStrings, block,
       [](Bytes& b) { poke_u64(b, root_of(b, 64) + 8, uint64_t{1} << 63); }},
      {"end tables swapped", RootType::kBundleStrings, block,
       [](Bytes& b) {
         // Each distance is rebased by 16 because the two fields are 16 bytes apart, so both still
         // point at real tables, only swapped.
         size_t root = root_of(b, 64);
         int64_t to_raw_array = load_i64(b.data() + root + 32) + 16;
         int64_t to_comp_array = load_i64(b.data() + root + 16) - 16;
         store_i64(b.data() + root + 16, to_raw_array);
         store_i64(b.data() + root + 32, to_comp_array);
       }},
      {"end tables overlap", RootType::kBundleStrings, block,
       [](Bytes& b) {
         size_t root = root_of(b, 64);
         // Rebased from the field at +32, the raw table now starts 32 bytes past the compressed
         // table.
         store_i64(b.data() + root + 32, load_i64(b.data() + root + 16) + 16);
       }},
      {"bundle entries reach into the root", RootType::kBundleTable,
       [] { return serialize_bundle_table(std::vector<BundleEntry>{{0, 1, 16, 8}}).value(); },
       [](Bytes& b) { poke_u64(b, root_of(b, 16) + 8, 2); }},
      {"bundle entries misaligned", RootType::kBundleTable,
       [] { return serialize_bundle_table(std::vector<BundleEntry>{{0, 1, 16, 8}}).value(); },
       [](Bytes& b) { poke_u64(b, root_of(b, 16), static_cast<uint64_t>(-20)); }},
  };
  // The unedited section must pass first, so any refusal comes from the edit alone.
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes good = c.make();
    ASSERT_TRUE(checked_root(good, c.type).has_value());
    Bytes bad = good;
    c.edit(bad);
    EXPECT_FALSE(checked_root(bad, c.type).has_value());
  }
}

// Same bytes, but starting 4 bytes into the allocation, so the root's address is misaligned.
TEST(Sections, RootMustSitOnAnAlignedAddress) {
  Bytes section = doc_table();
  Bytes shifted(section.size() + 4);
  std::memcpy(shifted.data() + 4, section.data(), section.size());
  EXPECT_FALSE(checked_root(std::span<const uint8_t>(shifted).subspan(4), RootType::kDocTable).has_value());
}

// Corrupts the first long key's UTF-8; loading reports a deserialize error with the structural
// failure text, and an 8-byte section, shorter than a root, also fails.
TEST(Sections, LoadFailuresAreDeserializeErrors) {
  Bytes section = doc_table();
  section[3] = 0xFF;
  Result<std::vector<DocEntry>> loaded = load_doc_table(section);
  ASSERT_FALSE(loaded.ok());
  std::optional<ArchiveError> e = archive_error_of(loaded.status());
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->kind(), ArchiveErrorKind::kDeserialize);
  EXPECT_EQ(e->payload(), kStructuralFailureText);
  EXPECT_EQ(e->payload().rfind("failed without error information", 0), 0u);
  EXPECT_FALSE(load_bundle_table(Bytes(8, 0)).ok());
}

}  // namespace
}  // namespace sorvane::archive
