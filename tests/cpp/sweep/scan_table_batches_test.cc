/*
 * Checks scan_table_batches, which turns per-document rows (a key, optional text, attribute values
 * and per-document metadata cells) into record batches under a byte budget and a utf8 offset
 * limit. The Docs helper owns the keys and rows. It stores each text or attribute column as
 * concatenated bytes with cumulative end offsets and, for attributes, validity flags. It then
 * calls the batcher with a metadata lookup and angle-bracket key quoting. The tests cover column
 * order and contents, null counts, where batches close, limit and UTF-8 errors, inconsistent rows,
 * and how much memory is reserved per batch.
 */
#include "sweep/scan_table_batches.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_probe.h"
#include "arrow_readback.h"
#include "sweep/arrow/error.h"

namespace sorvane::sweep {
namespace {

using testing::Utf8Rows;
using testing::utf8_column;

// This is 2^33 bytes, so the budget never closes a batch before the offset limit does.
constexpr uint64_t kBig = uint64_t{1} << 33;  // a budget above the real offset limit

// This quoting is what puts <key> into the expected error messages.
std::string angle_quote(std::string_view text) { return "<" + std::string(text) + ">"; }

// Documents for the batching, with their storage.
class Docs {
 public:
  explicit Docs(bool text = false, std::vector<std::string> attr_names = {}) : text_(text) {
    attrs_ = attr_columns_from_names(attr_names);
  }

  // `rows` rows of `key`; texts and attribute values per row when given.
  Docs& add(std::string key, uint64_t rows, std::vector<std::string> texts = {},
            std::vector<std::vector<std::optional<std::string>>> attrs = {}) {
    // doc_index is the document's position in insertion order, which is also the doc argument that
    // meta_cell is called with.
    ScanTableDocRows& r = rows_.emplace_back();
    r.row_count = rows;
    r.doc_index = rows_.size() - 1;
    if (text_) {
      // Texts are concatenated and each row's end offset is recorded: {"one", "two"} gives
      // "onetwo" with ends {3, 6}, and a row with no text given gets an empty string.
      r.text.emplace();
      for (uint64_t i = 0; i < rows; ++i) {
        r.text->bytes += i < texts.size() ? texts[i] : "";
        r.text->ends.push_back(r.text->bytes.size());
      }
    }
    for (size_t a = 0; a < attrs_.size(); ++a) {
      AttrPart& part = r.attrs.emplace_back();
      for (uint64_t i = 0; i < rows; ++i) {
        // An attribute value that is not given is stored as no bytes with validity 0, so it reads
        // as null.
        const std::optional<std::string> value = a < attrs.size() && i < attrs[a].size() ? attrs[a][i] : std::nullopt;
        part.values += value.value_or("");
        part.ends.push_back(part.values.size());
        part.validity.push_back(value ? 1 : 0);
      }
    }
    keys_.push_back(std::move(key));
    // The entry points at the key and rows just stored; push_back on a deque keeps earlier
    // elements in place, so earlier entries stay valid.
    docs_.push_back({keys_.back(), &rows_.back()});
    return *this;
  }

  // This lets a test damage the newest document's rows after add has built them.
  ScanTableDocRows& last() { return rows_.back(); }

  // Cells are keyed by (field, doc); any pair not in the map reads as a null.
  void set_meta(std::vector<MetaColumnSpec> columns, std::map<std::pair<uint64_t, uint64_t>, archive::MetaValue> cells) {
    metas_ = std::move(columns);
    cells_ = std::move(cells);
  }

  arrow::SchemaPtr schema() const { return scan_table_schema(text_, attrs_, metas_); }

  Result<std::vector<arrow::RecordBatch>> batches(uint64_t budget, uint64_t offset_limit = kUtf8OffsetLimit) {
    ScanTableBatchOptions options;
    options.text = text_;
    options.attrs = attrs_;
    options.metas = metas_;
    options.meta_cell = [this](uint64_t field, uint64_t doc) -> std::optional<archive::MetaValue> {
      auto it = cells_.find({field, doc});
      if (it == cells_.end()) return std::nullopt;
      return it->second;
    };
    options.quote_key = angle_quote;
    options.budget = budget;
    options.offset_limit = offset_limit;
    return scan_table_batches(docs_, schema(), options);
  }

 private:
  bool text_;
  std::vector<AttrColumn> attrs_;
  std::vector<MetaColumnSpec> metas_;
  std::map<std::pair<uint64_t, uint64_t>, archive::MetaValue> cells_;
  std::deque<std::string> keys_;  // deques: the documents point into them
  std::deque<ScanTableDocRows> rows_;
  std::vector<ScanTableDoc> docs_;
};

// The key column of each batch.
std::vector<Utf8Rows> keys_per_batch(const std::vector<arrow::RecordBatch>& batches) {
  std::vector<Utf8Rows> out;
  for (const arrow::RecordBatch& batch : batches) out.push_back(utf8_column(batch, 0));
  return out;
}

// Unlike meta_table_columns, the batcher returns no batch at all when there are no documents.
TEST(ScanTableBatches, NoRowsGiveNoBatches) {
  Docs docs;
  auto batches = docs.batches(kDefaultBatchBytes);
  ASSERT_TRUE(batches.ok());
  EXPECT_TRUE(batches->empty());
}

TEST(ScanTableBatches, FillsEveryColumnInSchemaOrder) {
  Docs docs(/*text=*/true, {"href", "CLASS"});
  docs.add("k1", 2, {"one", "two"}, {{"/a", std::nullopt}, {"x y", ""}});
  docs.add("k2", 1, {""}, {{""}, {std::nullopt}});
  // Each spec gives a column name, the metadata field it reads and its kind. "wrong" reads field
  // 1, which holds ints, as kind 0 (text), so every row of it becomes null.
  docs.set_meta({{"title", 0, 0}, {"size", 1, 1}, {"score", 2, 2}, {"ok", 3, 3}, {"wrong", 1, 0}},
                {{{0, 0}, std::string_view("first")},
                 {{1, 0}, int64_t{7}},
                 {{2, 1}, 2.5},
                 {{3, 0}, true},
                 {{3, 1}, false},
                 {{1, 1}, int64_t{9}}});
  auto batches = docs.batches(kDefaultBatchBytes);
  ASSERT_TRUE(batches.ok()) << batches.status().message();
  ASSERT_EQ(batches->size(), 1u);
  const arrow::RecordBatch& batch = (*batches)[0];
  EXPECT_EQ(batch.num_rows(), 3);
  const std::vector<arrow::Field>& fields = batch.schema()->fields;
  ASSERT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields[3].name, "CLASS");
  EXPECT_EQ(fields[8].type, arrow::Type::kUtf8);  // kind 0, fed int values
  // The columns are key, text, href, CLASS, then the five metadata columns in spec order. Keys
  // repeat once for each row of their document.
  EXPECT_EQ(utf8_column(batch, 0), (Utf8Rows{"k1", "k1", "k2"}));
  EXPECT_EQ(utf8_column(batch, 1), (Utf8Rows{"one", "two", ""}));
  EXPECT_EQ(utf8_column(batch, 2), (Utf8Rows{"/a", std::nullopt, ""}));
  EXPECT_EQ(utf8_column(batch, 3), (Utf8Rows{"x y", "", std::nullopt}));
  // A metadata value fills every row of its document, so k1's two rows both read "first", while k2
  // has no title cell.
  EXPECT_EQ(utf8_column(batch, 4), (Utf8Rows{"first", "first", std::nullopt}));
  EXPECT_EQ(testing::primitive_column<int64_t>(batch, 5), (std::vector<std::optional<int64_t>>{7, 7, 9}));
  EXPECT_EQ(testing::primitive_column<double>(batch, 6),
            (std::vector<std::optional<double>>{std::nullopt, std::nullopt, 2.5}));
  EXPECT_EQ(testing::boolean_column(batch, 7), (std::vector<std::optional<bool>>{true, true, false}));
  EXPECT_EQ(utf8_column(batch, 8), (Utf8Rows{std::nullopt, std::nullopt, std::nullopt}))
      << "a value of another kind is a null";
}

// Every nullable column kind, with nulls spread over more than one 64-bit
// word of the bitmap and ending inside a byte: each column's null count is
// its number of cleared validity bits, in one batch and in a batch per
// document.
TEST(ScanTableBatches, NullCountsOfEveryColumnKind) {
  Docs docs(/*text=*/false, {"href"});
  // With nulls at i % 3 == 0, the documents of 70, 1 and 129 rows get 24, 1 and 43 null hrefs.
  for (auto [key, rows] : {std::pair{"a", 70}, std::pair{"b", 1}, std::pair{"c", 129}}) {
    std::vector<std::optional<std::string>> hrefs;
    for (int i = 0; i < rows; ++i) hrefs.push_back(i % 3 == 0 ? std::nullopt : std::optional<std::string>("/x"));
    docs.add(key, rows, {}, {hrefs});
  }
  // Metadata values hold for all rows of a document; absent cells are nulls.
  docs.set_meta({{"s", 0, 0}, {"i", 1, 1}, {"f", 2, 2}, {"b", 3, 3}},
                {{{0, 0}, std::string_view("s")},
                 {{0, 2}, std::string_view("t")},
                 {{1, 1}, int64_t{5}},
                 {{2, 0}, 1.5},
                 {{2, 1}, 2.5},
                 {{3, 2}, true}});
  struct Case {
    uint64_t budget;
    std::vector<std::vector<int64_t>> null_counts;  // per batch: key, href, s, i, f, b
  } cases[] = {
      {kDefaultBatchBytes, {{0, 24 + 1 + 43, 1, 70 + 129, 129, 70 + 1}}},
      {0, {{0, 24, 0, 70, 0, 70}, {0, 1, 1, 0, 0, 1}, {0, 43, 0, 129, 129, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    auto batches = docs.batches(c.budget);
    ASSERT_TRUE(batches.ok()) << batches.status().message();
    std::vector<std::vector<int64_t>> null_counts;
    for (const arrow::RecordBatch& batch : *batches) null_counts.push_back(testing::exported_null_counts(batch));
    EXPECT_EQ(null_counts, c.null_counts);
  }
}

TEST(ScanTableBatches, KeyColumnMayReachTheBudgetExactly) {
  Docs docs;
  for (const char* key : {"ab", "cd", "ef", "gh", "ij"}) docs.add(key, 1);
  // Each key takes 2 bytes, so two keys exactly reach the budget of 4, and a third key would make
  // 6 and starts a new batch.
  auto batches = docs.batches(4);
  ASSERT_TRUE(batches.ok());
  EXPECT_EQ(keys_per_batch(*batches), (std::vector<Utf8Rows>{{"ab", "cd"}, {"ef", "gh"}, {"ij"}}));
}

// Only a batch still without bytes takes another document.
TEST(ScanTableBatches, ZeroBudgetPutsEachKeyedDocumentInABatchOfItsOwn) {
  Docs docs;
  docs.add("", 1).add("", 2).add("a", 2).add("b", 1).add("", 1);
  auto batches = docs.batches(0);
  ASSERT_TRUE(batches.ok());
  // The two empty keys add no bytes and share a batch. "a" would bring 2 bytes to a batch at
  // budget 0, so it starts a new batch. The last "" adds nothing, but the batch holding "b"
  // already has a byte, so it starts a new batch too.
  EXPECT_EQ(keys_per_batch(*batches), (std::vector<Utf8Rows>{{"", "", ""}, {"a", "a"}, {"b"}, {""}}));
}

TEST(ScanTableBatches, ADocumentLargerThanTheBudgetStandsAlone) {
  Docs docs(/*text=*/true);
  // The 10-byte text of "b" passes the budget of 5 on its own, so "b" takes a batch alone instead
  // of failing. Neither neighbour joins it.
  docs.add("a", 1, {"xx"}).add("b", 1, {"0123456789"}).add("c", 1, {"yy"});
  auto batches = docs.batches(5);
  ASSERT_TRUE(batches.ok());
  EXPECT_EQ(keys_per_batch(*batches), (std::vector<Utf8Rows>{{"a"}, {"b"}, {"c"}}));
}

TEST(ScanTableBatches, AttributeColumnsCloseBatchesToo) {
  Docs docs(/*text=*/false, {"id"});
  // "abc" and "de" fill exactly 5 attribute bytes, and "f" would make 6, so it opens the second
  // batch.
  docs.add("", 1, {}, {{"abc"}}).add("", 1, {}, {{"de"}}).add("", 1, {}, {{"f"}});
  auto batches = docs.batches(5);
  ASSERT_TRUE(batches.ok());
  ASSERT_EQ(batches->size(), 2u);
  EXPECT_EQ(utf8_column((*batches)[0], 1), (Utf8Rows{"abc", "de"}));
  EXPECT_EQ(utf8_column((*batches)[1], 1), (Utf8Rows{"f"}));
}

TEST(ScanTableBatches, AMetadataColumnPassesTheBudgetByOneDocument) {
  Docs docs;
  docs.add("", 1).add("", 1).add("", 1);
  docs.set_meta({{"m", 0, 0}}, {{{0, 0}, std::string_view("12")},
                                {{0, 1}, std::string_view("3456")},
                                {{0, 2}, std::string_view("7")}});
  // After "12" the metadata column holds 2 bytes, which is under 3, so the batch takes "3456" and
  // reaches 6 bytes. Only then does it close, and "7" opens the next batch.
  auto batches = docs.batches(3);
  ASSERT_TRUE(batches.ok());
  ASSERT_EQ(batches->size(), 2u);
  EXPECT_EQ(utf8_column((*batches)[0], 1), (Utf8Rows{"12", "3456"}));
  EXPECT_EQ(utf8_column((*batches)[1], 1), (Utf8Rows{"7"}));
}

// The offset limit lowered to 10 bytes, with a budget far above it: the
// columns close batches at the limit instead of failing, and only a
// document whose values alone pass the limit fails.
TEST(ScanTableBatches, BudgetAboveTheLimitClosesBeforeTheLimit) {
  struct Case {
    const char* name;
    bool text;
    std::vector<std::string> attrs;
    bool meta;
  };
  const Case cases[] = {
      {"key", false, {}, false},
      {"text", true, {}, false},
      {"attribute", false, {"a"}, false},
      {"metadata", false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(c.text, c.attrs);
    const bool key = std::string_view(c.name) == "key";
    // In each case the column under test gets 8 bytes per document: the key "abcd" over 2 rows,
    // the texts "abcd" and "efgh", the same attribute values, or "wxyz" repeated over 2 rows.
    // Every other string column gets no bytes.
    for (int i = 0; i < 3; ++i) docs.add(key ? "abcd" : "", 2, {"abcd", "efgh"}, {{"abcd", "efgh"}});
    if (c.meta) {
      docs.set_meta({{"m", 0, 0}}, {{{0, 0}, std::string_view("wxyz")},
                                    {{0, 1}, std::string_view("wxyz")},
                                    {{0, 2}, std::string_view("wxyz")}});
    }
    auto batches = docs.batches(kBig, 10);
    ASSERT_TRUE(batches.ok()) << batches.status().message();
    EXPECT_EQ(batches->size(), 3u) << "8 bytes per document, 16 would pass the limit";
  }
}

TEST(ScanTableBatches, ADocumentPastTheLimitOnItsOwnFails) {
  const std::string single = "Compute error: scan_table: a single column for document <big> exceeds the 2 GiB utf8 "
                             "offset limit";
  struct Case {
    const char* name;
    bool text;
    std::vector<std::string> attrs;
    bool meta;
    const std::string message;
  };
  const Case cases[] = {
      {"key", false, {}, false, single},
      {"text", true, {}, false, single},
      {"attribute", false, {"a"}, false, single},
      {"metadata", false, {}, true,
       "Compute error: scan_table: a metadata column exceeds the 2 GiB utf8 offset limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(c.text, c.attrs);
    const bool key = std::string_view(c.name) == "key";
    // A small document comes first, so the failing document is not at the start of the batch.
    docs.add("ok", 1);
    // 12 bytes in the column under test: 4 rows of a 3-byte key, or 2 rows of 6.
    docs.add("big", key ? 4 : 2, {"123456", "abcdef"}, {{"123456", "abcdef"}});
    if (c.meta) docs.set_meta({{"m", 0, 0}}, {{{0, 1}, std::string_view("123456")}});
    // The offset limit is 11 and the column under test holds 12 bytes for "big" alone, so no
    // batching can avoid the limit. Only the metadata message names no document.
    auto batches = docs.batches(kBig, 11);
    ASSERT_FALSE(batches.ok());
    EXPECT_TRUE(arrow::is_arrow_error(batches.status(), arrow::ArrowErrorKind::kCompute));
    EXPECT_EQ(batches.status().message(), c.message);
  }
}

TEST(ScanTableBatches, InvalidUtf8NeverLeaves) {
  struct Case {
    const char* name;
    std::string key;
    std::vector<std::string> texts;
    std::vector<std::optional<std::string>> hrefs;
    const char* message;
  };
  const Case cases[] = {
      {"key", "k\xFF", {"t"}, {"h"}, "corrupt document data: the key of document <k\xFF> is not valid UTF-8"},
      {"text", "k", {"ok", "\xC3("}, {"h", "h"}, "corrupt document data: the text of document <k> is not valid UTF-8"},
      {"attribute", "k", {"t"}, {"\xED\xA0\x80"},
       "corrupt document data: the attribute <href> of document <k> is not valid UTF-8"},
      // Two rows whose bytes only make a character together are two bad values.
      {"split character", "k", {"\xC3", "\xA9"}, {"h", "h"},
       "corrupt document data: the text of document <k> is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(/*text=*/true, {"href"});
    // The first document holds valid multi-byte characters, which must pass; only the second
    // document's bad bytes cause the error.
    docs.add("fine", 1, {"é"}, {{"ü"}});
    // There is one row per text, and each row's value is validated on its own.
    docs.add(c.key, c.texts.size(), c.texts, {c.hrefs});
    auto batches = docs.batches(kDefaultBatchBytes);
    ASSERT_FALSE(batches.ok());
    EXPECT_EQ(batches.status().code(), Code::kCorrupt);
    EXPECT_EQ(batches.status().message(), c.message);
  }
}

TEST(ScanTableBatches, RowsThatDisagreeWithTheColumnsAreAnInternalError) {
  struct Case {
    const char* name;
    void (*damage)(ScanTableDocRows&);
  };
  // Each case breaks agreement between the row count, the end offsets, the bytes or the validity.
  // For example, "ab" and "c" give ends {2, 3}, and an end of 99 points past the 3 stored bytes.
  const Case cases[] = {
      {"row count", [](ScanTableDocRows& r) { r.row_count = 3; }},
      {"missing text", [](ScanTableDocRows& r) { r.text.reset(); }},
      {"missing attribute", [](ScanTableDocRows& r) { r.attrs.clear(); }},
      {"end past the bytes", [](ScanTableDocRows& r) { r.text->ends[1] = 99; }},
      {"falling ends", [](ScanTableDocRows& r) { r.attrs[0].ends = {2, 1}; }},
      {"bytes past the last end", [](ScanTableDocRows& r) { r.attrs[0].values += "zz"; }},
      {"validity", [](ScanTableDocRows& r) { r.attrs[0].validity.pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Docs docs(/*text=*/true, {"a"});
    docs.add("k", 2, {"ab", "c"}, {{"x", "y"}});
    c.damage(docs.last());
    auto batches = docs.batches(kDefaultBatchBytes);
    ASSERT_FALSE(batches.ok());
    // Rows that are inconsistent in these ways give an internal error, not a corrupt-data error.
    EXPECT_EQ(batches.status().code(), Code::kInternal);
  }
}

// Buffers are reserved for one batch at a time, never for the whole result.
TEST(ScanTableBatches, ReservesNoMoreThanABatch) {
  Docs docs(/*text=*/true);
  const std::string key(100, 'k');
  const std::string text(100, 't');
  // Each document brings 100 key bytes and 100 text bytes, so a budget of 1000 fits 10 documents
  // per column and the 200 documents make 20 batches.
  for (int i = 0; i < 200; ++i) docs.add(key, 1, {text});  // 20,000 bytes per column in all
  size_t largest;
  // The result is declared before the inner block so the probe is alive only while batches are
  // built.
  Result<std::vector<arrow::RecordBatch>> batches = std::vector<arrow::RecordBatch>{};
  {
    testing::AllocationProbe probe;
    batches = docs.batches(1000);
    largest = probe.largest();
  }
  ASSERT_TRUE(batches.ok());
  EXPECT_EQ(batches->size(), 20u);
  // A single reservation of 2000 bytes or less is well under the 20,000 bytes each column holds
  // across all batches.
  EXPECT_LE(largest, 2000u) << "a column reserved past its batch";
}

}  // namespace
}  // namespace sorvane::sweep
