// Broken document records and string blocks: for every rule of the structural
// walk over their roots (the key's string, then each relative vector: byte
// size without overflow, inside the buffer, inside the window before the
// root, aligned for its elements, after the item walked before it) a broken
// copy that this rule alone refuses. The field positions, element sizes and
// alignments below are the on-disk layout written out again here, not read
// from the code under test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/doc_record.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive_fixture.h"
#include "common/le_bytes.h"

namespace sorvane::archive {
namespace {

using Bytes = std::vector<uint8_t>;

struct VectorField {
  const char* name;
  size_t at;  // position of the 16-byte vector inside the root
  size_t element_size;
  size_t align;
};

// The fourteen arrays of an archived document; its record lies at root offset 32
// and its vectors start 8 bytes into it.
const VectorField kRecordVectors[] = {
    {"node bytes", 40, 1, 1},
    {"attribute-value ends", 56, 4, 4},
    {"attribute-value bytes", 72, 1, 1},
    {"attribute-value index", 88, 2, 2},
    {"attribute entries", 104, 4, 2},
    {"attribute-entry index", 120, 2, 2},
    {"attribute runs", 136, 2, 2},
    {"identity ends", 152, 4, 4},
    {"identity bytes", 168, 1, 1},
    {"identity index", 184, 2, 2},
    {"class runs", 200, 2, 2},
    {"extended-tag table", 216, 2, 2},
    {"side map", 232, 8, 4},
    {"text", 248, 1, 1},
};
constexpr size_t kRecordRoot = 264;

const VectorField kBlockVectors[] = {
    {"compressed text", 0, 1, 1},
    {"compressed ends", 16, 4, 4},
    {"raw ends", 32, 4, 4},
    {"document frame counts", 48, 4, 4},
};
constexpr size_t kBlockRoot = 64;

// A page that fills every store of a document: attributes, classes, more
// extended tags than the table has slots (so the side map is used), comments.
std::string page_using_every_store() {
  std::string html =
      "<!DOCTYPE html><html><head><title>T &amp; t</title></head>"
      "<body class=\"main wide\" data-x=\"1\"><p id=a class=\"c1 c2\">one <b title=\"x\">two</b></p><!--c-->";
  for (int i = 0; i < 70; ++i) html += "<x-tag" + std::to_string(i) + " foo=bar>t</x-tag" + std::to_string(i) + ">";
  return html + "</body></html>";
}

constexpr const char kLongKey[] = "a key of twenty-seven bytes";  // out of line, text at 0..27
static_assert(sizeof(kLongKey) - 1 == 27);

Bytes record_with_key(const std::string& key) {
  PreparedDocument doc = prepare_document(key, fixture::parse_or_die(page_using_every_store()));
  doc.document.text.clear();
  return serialize_document(doc).value();
}

Bytes block_of_two() {
  return fixture::store_pages({{"one", "<p>first page</p>"}, {"two", "<p>second <b>page</b></p>"}}).block;
}

size_t root_of(const Bytes& b, size_t root_size) { return b.size() - root_size; }

// The array of a vector: where it starts and its byte length.
struct Placed {
  size_t field;
  size_t start;
  size_t bytes;
};
Placed placed(const Bytes& b, size_t root_size, const VectorField& v) {
  size_t field = root_of(b, root_size) + v.at;
  int64_t distance = load_i64(b.data() + field);
  uint64_t count = load_u64(b.data() + field + 8);
  size_t start = static_cast<size_t>(static_cast<int64_t>(field) + distance);
  return {field, start, static_cast<size_t>(count) * v.element_size};
}
void set_start(Bytes& b, size_t field, size_t start) {
  store_i64(b.data() + field, static_cast<int64_t>(start) - static_cast<int64_t>(field));
}
void set_count(Bytes& b, size_t field, uint64_t count) { store_u64(b.data() + field + 8, count); }

struct Breakage {
  std::string name;
  std::function<void(Bytes&)> edit;
};

// The ways to break vector `i` of a root: each one a single rule refuses.
// `first_item_end` is where the item walked before vector 0 ends.
std::vector<Breakage> vector_breakages(const std::vector<VectorField>& vectors, size_t root_size, size_t i,
                                       size_t first_item_end) {
  const VectorField v = vectors[i];
  std::vector<Breakage> out;
  auto named = [&v](const char* what) { return std::string(v.name) + ": " + what; };
  auto previous_end = [vectors, root_size, i, first_item_end](const Bytes& b) {
    if (i == 0) return first_item_end;
    Placed p = placed(b, root_size, vectors[i - 1]);
    return p.start + p.bytes;
  };
  // Window: the array may not reach into the root.
  out.push_back({named("reaches into the root"), [v, root_size](Bytes& b) {
                   Placed p = placed(b, root_size, v);
                   set_count(b, p.field, (root_of(b, root_size) - p.start) / v.element_size + 1);
                 }});
  // Window: an empty array placed inside the root (the last vector's case is
  // the one no later order check would catch).
  out.push_back({named("empty array inside the root"), [v, root_size](Bytes& b) {
                   Placed p = placed(b, root_size, v);
                   set_start(b, p.field, root_of(b, root_size) + 8);
                   set_count(b, p.field, 0);
                 }});
  // The buffer: distances that leave it on either side.
  out.push_back({named("distance before the buffer"), [v, root_size](Bytes& b) {
                   Placed p = placed(b, root_size, v);
                   store_i64(b.data() + p.field, -static_cast<int64_t>(p.field) - 8);
                 }});
  out.push_back({named("distance past the buffer"), [v, root_size](Bytes& b) {
                   Placed p = placed(b, root_size, v);
                   store_i64(b.data() + p.field, static_cast<int64_t>(b.size() - p.field) + 8);
                 }});
  // Byte size: a count whose byte size wraps to 0, or passes 2^63 for bytes.
  out.push_back({named("count overflows its byte size"), [v, root_size](Bytes& b) {
                   Placed p = placed(b, root_size, v);
                   uint64_t count = v.element_size == 1 ? uint64_t{1} << 63 : (uint64_t{1} << 63) / v.element_size * 2;
                   set_count(b, p.field, count);
                 }});
  // Order: starting inside the item before it (kept aligned, same length).
  if (i > 0 || first_item_end > 0) {
    out.push_back({named("overlaps the item before it"), [v, root_size, previous_end](Bytes& b) {
                     Placed p = placed(b, root_size, v);
                     size_t end = previous_end(b);
                     set_start(b, p.field, (end - 1) / v.align * v.align);
                   }});
  }
  // Alignment: one byte later, emptied so it stays before the next array.
  if (v.align > 1) {
    out.push_back({named("misaligned"), [v, root_size](Bytes& b) {
                     Placed p = placed(b, root_size, v);
                     set_start(b, p.field, p.start + 1);
                     set_count(b, p.field, 0);
                   }});
  }
  return out;
}

void expect_refused(const Bytes& good, RootType type, const std::vector<Breakage>& cases) {
  ASSERT_TRUE(checked_root(good, type).has_value());
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    c.edit(bad);
    ASSERT_NE(bad, good);
    EXPECT_FALSE(checked_root(bad, type).has_value());
  }
}

TEST(BrokenRecord, EveryArrayOfTheArchivedDocument) {
  Bytes good = record_with_key(kLongKey);
  std::vector<VectorField> vectors(std::begin(kRecordVectors), std::end(kRecordVectors));
  // Every array but the text is in use, so a misaligned or moved one cannot
  // hide behind an empty neighbour.
  for (size_t i = 0; i + 1 < vectors.size(); ++i) {
    EXPECT_GT(placed(good, kRecordRoot, vectors[i]).bytes, 0u) << vectors[i].name;
  }
  std::vector<Breakage> cases;
  for (size_t i = 0; i < vectors.size(); ++i) {
    for (Breakage& b : vector_breakages(vectors, kRecordRoot, i, sizeof(kLongKey) - 1)) cases.push_back(std::move(b));
  }
  expect_refused(good, RootType::kDocumentRecord, cases);
}

uint64_t out_of_line_word(uint64_t length) { return (length & 0x3F) | 0x80 | ((length >> 6) << 8); }

TEST(BrokenRecord, TheKey) {
  Bytes long_key = record_with_key(kLongKey);
  Bytes short_key = record_with_key("short");
  // The key is the root's first field.
  auto key_field = [](const Bytes& b) { return root_of(b, kRecordRoot); };
  const std::vector<Breakage> long_cases = {
      {"out-of-line text not UTF-8", [](Bytes& b) { b[3] = 0xFF; }},
      {"out-of-line length of 16", [&](Bytes& b) { store_u64(b.data() + key_field(b), out_of_line_word(16)); }},
      {"out-of-line length of 0", [&](Bytes& b) { store_u64(b.data() + key_field(b), out_of_line_word(0)); }},
      {"text before the buffer",
       [&](Bytes& b) { store_i64(b.data() + key_field(b) + 8, -static_cast<int64_t>(key_field(b)) - 1); }},
      {"text past the buffer",
       [&](Bytes& b) { store_i64(b.data() + key_field(b) + 8, static_cast<int64_t>(kRecordRoot) + 1); }},
      {"text inside the root",
       [&](Bytes& b) { store_i64(b.data() + key_field(b) + 8, 16 + 8); }},
      {"text reaches into the root",
       [&](Bytes& b) { store_u64(b.data() + key_field(b), out_of_line_word(key_field(b) + 1)); }},
  };
  {
    SCOPED_TRACE("key out of line");
    expect_refused(long_key, RootType::kDocumentRecord, long_cases);
  }
  const std::vector<Breakage> short_cases = {
      {"inline text not UTF-8", [&](Bytes& b) { b[key_field(b) + 1] = 0xC3; }},
      {"inline text of sixteen bytes ending in a lead byte",
       [&](Bytes& b) {
         std::memset(b.data() + key_field(b), 'k', 15);
         b[key_field(b) + 15] = 0xE2;
       }},
  };
  {
    SCOPED_TRACE("key inline");
    expect_refused(short_key, RootType::kDocumentRecord, short_cases);
  }
}

TEST(BrokenRecord, RootPlacement) {
  Bytes good = record_with_key(kLongKey);
  EXPECT_FALSE(checked_root(Bytes(good.end() - kRecordRoot + 8, good.end()), RootType::kDocumentRecord));
  // The same bytes at an address 4 past an aligned one.
  Bytes shifted(good.size() + 4);
  std::memcpy(shifted.data() + 4, good.data(), good.size());
  EXPECT_FALSE(checked_root(std::span<const uint8_t>(shifted).subspan(4), RootType::kDocumentRecord));
  Bytes aligned(good.size() + 8);
  std::memcpy(aligned.data() + 8, good.data(), good.size());
  EXPECT_TRUE(checked_root(std::span<const uint8_t>(aligned).subspan(8), RootType::kDocumentRecord));
}

TEST(BrokenBlock, EveryVectorOfTheRoot) {
  Bytes good = block_of_two();
  std::vector<VectorField> vectors(std::begin(kBlockVectors), std::end(kBlockVectors));
  for (const VectorField& v : vectors) EXPECT_GT(placed(good, kBlockRoot, v).bytes, 0u) << v.name;
  std::vector<Breakage> cases;
  for (size_t i = 0; i < vectors.size(); ++i) {
    for (Breakage& b : vector_breakages(vectors, kBlockRoot, i, 0)) cases.push_back(std::move(b));
  }
  expect_refused(good, RootType::kBundleStrings, cases);
}

// The walk also bounds every target by its window, so the buffer bounds of a
// distance are checked here on their own.
TEST(RelativeOffsets, StayInsideTheBuffer) {
  struct Case {
    uint64_t position;
    int64_t distance;
    uint64_t size;
    bool ok;
    uint64_t target;
  } cases[] = {
      {10, -10, 100, true, 0},
      {10, -11, 100, false, 0},
      {10, -11, UINT64_MAX, false, 0},
      {10, 90, 100, true, 100},
      {10, 91, 100, false, 0},
      {10, INT64_MIN, 100, false, 0},
      {UINT64_MAX - 1, 2, UINT64_MAX, false, 0},
      {UINT64_MAX - 1, 1, UINT64_MAX, true, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << " + " << c.distance << " in " << c.size);
    uint64_t target = 0;
    ASSERT_EQ(offset_by(c.position, c.distance, c.size, &target), c.ok);
    if (c.ok) {
      EXPECT_EQ(target, c.target);
    }
  }
}

}  // namespace
}  // namespace sorvane::archive
