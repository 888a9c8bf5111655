// What the writers put on disk, read back through the format readers: the
// exact bytes of an empty archive, bundles of 1000 documents, duplicate keys,
// keys of every storage form, the metadata table, the corpus, and a writer
// continuing an existing archive in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/buffered_builder.h"
#include "archive/format.h"
#include "archive_fixture.h"
#include "common/le_bytes.h"
#include "corpus_pages.h"
#include "dom/html_writer.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using readback::ReadBack;
using readback::ScratchDir;

// Wraps the body in one paragraph; reading it back with stored_html gives "<p>body</p>", for
// example "<p>doc 7</p>".
dom::DomDocument page(const std::string& body) { return fixture::parse_or_die("<p>" + body + "</p>"); }

// Uses EXPECT rather than ASSERT so that it can still return a value; callers ASSERT_TRUE on the
// optional before they use it.
std::optional<ReadBack> written(BufferedBuilder builder, const std::string& path) {
  Status status = write_new_archive(std::move(builder), path);
  EXPECT_TRUE(status.ok()) << status.message();
  std::optional<ReadBack> out;
  readback::read_back(path, out);
  return out;
}

// The lambda captures html by reference, so the serialised document is carried out of the
// callback.
std::string stored_html(const ReadBack& a, uint64_t doc) {
  std::string html;
  readback::with_document(a, doc, [&](const dom::DomView& v) { html = dom::to_html(v, false, 0); });
  return html;
}

TEST(WriterFormat, EmptyArchiveIsTheMinimalFile) {
  ScratchDir dir;
  const std::string path = dir.file("empty.sorvane");
  ASSERT_TRUE(write_new_archive(BufferedBuilder(), path).ok());

  // The 168 bytes are the header magic at offset 0, the value 12 at byte 8, and twelve 8-byte
  // values from offset 64 (64 + 12 × 8 = 160), followed by the trailer magic at 160. Every byte
  // not set here stays zero.
  std::vector<uint8_t> expected(168, 0);
  std::copy(kHeaderMagic.begin(), kHeaderMagic.end(), expected.begin());
  expected[8] = 12;
  const uint64_t pairs[12] = {16, 16, 32, 16, 48, 16, 16, 0, 16, 0, 0, 0};
  for (size_t i = 0; i < 12; ++i) store_u64(expected.data() + 64 + 8 * i, pairs[i]);
  std::copy(kTrailerMagic.begin(), kTrailerMagic.end(), expected.begin() + 160);
  readback::FileBytes file(path);
  // Passing both ranges to std::equal also makes the check fail if the file is longer or shorter
  // than expected.
  EXPECT_TRUE(std::equal(file.bytes().begin(), file.bytes().end(), expected.begin(), expected.end()));

  std::optional<ReadBack> a;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(path, a));
  EXPECT_EQ(a->trailer.dictionary, (Region{16, 0}));
  EXPECT_EQ(a->trailer.metadata, (Region{16, 0}));
  EXPECT_TRUE(a->docs.empty());
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"empty.sorvane"});
}

TEST(WriterFormat, BundlesHoldAThousandAddedDocuments) {
  ScratchDir dir;
  BufferedBuilder builder;
  for (int i = 0; i < 2500; ++i) builder_add(builder, "k" + std::to_string(i), page("doc " + std::to_string(i)));
  // Duplicates do not count towards a bundle.
  builder_add(builder, "k7", page("again"));
  std::optional<ReadBack> a = written(std::move(builder), dir.file("big.sorvane"));
  ASSERT_TRUE(a);
  // There are 2501 adds, but the repeated k7 is dropped, which leaves 2500 documents cut at every
  // 1000: bundles start at 0, 1000 and 2000, and the last one holds 500.
  ASSERT_EQ(a->bundles.size(), 3u);
  const uint32_t firsts[] = {0, 1000, 2000};
  const uint32_t counts[] = {1000, 1000, 500};
  for (size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(a->bundles[b].first_doc, firsts[b]);
    EXPECT_EQ(a->bundles[b].doc_count, counts[b]);
  }
  // These are the first and last documents of each bundle, plus 7, whose stored text must still be
  // "doc 7" and not the dropped "again".
  for (uint64_t doc : {0, 7, 999, 1000, 1999, 2000, 2499}) {
    EXPECT_EQ(a->docs[doc].key, "k" + std::to_string(doc));
    EXPECT_EQ(stored_html(*a, doc), "<p>doc " + std::to_string(doc) + "</p>");
  }
}

TEST(WriterFormat, FirstDocumentUnderAKeyWins) {
  ScratchDir dir;
  BufferedBuilder builder;
  builder_add(builder, "a", page("first"));
  builder_add(builder, "b", page("bee"));
  builder_add(builder, "a", page("second"));
  // The count is already 2 right after the third add, so the builder drops the duplicate when it
  // is added, not when the archive is written.
  EXPECT_EQ(builder.pending_count(), 2u);
  std::optional<ReadBack> a = written(std::move(builder), dir.file("dup.sorvane"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->docs.size(), 2u);
  EXPECT_EQ(a->docs[0].key, "a");
  // The stored text is the first document's, not "second".
  EXPECT_NE(stored_html(*a, 0).find("first"), std::string::npos);

  // The writer itself drops a key it already holds.
  Result<ArchiveWriter> writer = create_archive_writer(dir.file("direct.sorvane"));
  ASSERT_TRUE(writer.ok());
  std::vector<bool> added;
  for (const char* key : {"a", "b", "a"}) {
    Result<bool> r = writer_add_parsed(*writer, prepare_document(key, page(key)));
    ASSERT_TRUE(r.ok());
    added.push_back(*r);
  }
  // Both outcomes are ok: true for a new key and false for a dropped duplicate.
  EXPECT_EQ(added, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(writer->document_count(), 2u);
  ASSERT_TRUE(finish_archive(std::move(writer).value()).ok());
}

TEST(WriterFormat, KeysOfEveryFormReadBackAndSort) {
  ScratchDir dir;
  const std::vector<std::string> keys = {"",
                                         std::string(16, 'x'),
                                         std::string(17, 'y'),
                                         std::string(100, 'z'),
                                         "b",
                                         "aa",
                                         "a",
                                         "\xC3\xA9",
                                         "e\xCC\x81"};
  BufferedBuilder builder;
  for (const std::string& k : keys) builder_add(builder, k, page(k));
  std::optional<ReadBack> a = written(std::move(builder), dir.file("keys.sorvane"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->docs.size(), keys.size());
  // The doc table keeps the order of adding; only sort_index holds the sorted order.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(a->docs[i].key, keys[i]);
  // One grapheme before two; bytes decide among equals.
  std::vector<std::string> sorted;
  // sort_index lists document indices in key order; each index is mapped back through keys to get
  // the key itself.
  for (uint32_t i : a->sort_index) sorted.push_back(keys[i]);
  // "e" followed by a combining accent and the precomposed "é" are each one grapheme, so their
  // bytes decide: 0x65 comes before 0xC3. "aa" has two graphemes and comes after every
  // one-grapheme key.
  EXPECT_EQ(sorted, (std::vector<std::string>{"", "a", "b", "e\xCC\x81", "\xC3\xA9", "aa", std::string(16, 'x'),
                                              std::string(17, 'y'), std::string(100, 'z')}));
}

TEST(WriterFormat, MetadataTableIsWrittenBeforeTheDocTable) {
  ScratchDir dir;
  BufferedBuilder builder;
  ASSERT_TRUE(set_meta_schema(builder, {{"title", MetaType::kStr}, {"size", MetaType::kInt},
                                        {"score", MetaType::kFloat}, {"ok", MetaType::kBool}})
                  .ok());
  ASSERT_TRUE(builder_add_with_meta(builder, "one", page("1"),
                                    {MetaValue(std::string_view("first")), MetaValue(int64_t{-5}), MetaValue(0.5),
                                     MetaValue(true)})
                  .ok());
  // Added without a row, so the middle row of every column is null.
  builder_add(builder, "two", page("2"));
  ASSERT_TRUE(builder_add_with_meta(builder, "three", page("3"),
                                    {std::nullopt, MetaValue(int64_t{7}), std::nullopt, MetaValue(false)})
                  .ok());
  std::optional<ReadBack> a = written(std::move(builder), dir.file("meta.sorvane"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->meta.has_value());
  EXPECT_GT(a->trailer.metadata.length, 0u);
  EXPECT_GE(a->trailer.metadata.offset, a->trailer.dictionary.offset);
  // The metadata region lies at or after the start of the dictionary and before the doc table.
  EXPECT_LT(a->trailer.metadata.offset, a->trailer.doc_table.offset);

  const MetaTable& m = *a->meta;
  EXPECT_EQ(m.names, (std::vector<std::string>{"title", "size", "score", "ok"}));
  // The types are stored as codes in schema order: str 0, int 1, float 2, bool 3.
  EXPECT_EQ(m.types, (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(m.row_count, 3u);
  ASSERT_EQ(m.columns.size(), 4u);
  // The entries are cumulative end offsets: "first" ends at 5, and the two null rows add no bytes,
  // so they stay at 5.
  EXPECT_EQ(m.columns[0].str_ends, (std::vector<uint32_t>{5, 5, 5}));
  EXPECT_EQ(m.columns[0].validity, (std::vector<uint8_t>{1, 0, 0}));
  // A null int is stored as 0, and only validity tells it apart from a real 0.
  EXPECT_EQ(m.columns[1].int_values, (std::vector<int64_t>{-5, 0, 7}));
  EXPECT_EQ(m.columns[1].validity, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(m.columns[2].float_values, (std::vector<double>{0.5, 0, 0}));
  // Row 3's false is stored as 0, just like row 2's null; their validity bytes (0 and 1) are what
  // tell them apart.
  EXPECT_EQ(m.columns[3].bool_values, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(m.columns[3].validity, (std::vector<uint8_t>{1, 0, 1}));
}

TEST(WriterFormat, SchemaWithoutDocumentsWritesAnEmptyTable) {
  ScratchDir dir;
  BufferedBuilder builder;
  ASSERT_TRUE(set_meta_schema(builder, {{"n", MetaType::kInt}}).ok());
  // With a schema and no documents, a table is still written, with the field names and zero rows.
  std::optional<ReadBack> a = written(std::move(builder), dir.file("schema_only.sorvane"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->meta.has_value());
  EXPECT_EQ(a->meta->names, std::vector<std::string>{"n"});
  EXPECT_EQ(a->meta->row_count, 0u);
}

TEST(WriterFormat, EveryCorpusPageReadsBackAsParsed) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  // When there is no corpus the test is skipped rather than failed.
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << SORVANE_CORPUS_DIR;
  ScratchDir dir;
  BufferedBuilder builder;
  for (const auto& p : pages) builder_add(builder, p.name, fixture::parse_or_die(p.html));
  std::optional<ReadBack> a = written(std::move(builder), dir.file("corpus.sorvane"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->docs.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].name);
    EXPECT_EQ(a->docs[i].key, pages[i].name);
    dom::DomDocument parsed = fixture::parse_or_die(pages[i].html);
    readback::with_document(*a, i, [&](const dom::DomView& v) { fixture::expect_same_document(v, parsed); });
    // Stops at the first page whose read-back failed fatally instead of going on through every
    // later page.
    if (HasFatalFailure()) return;
  }
}

// The writer of an in-place append: an existing archive's file, position and
// tables. The old documents and bundles stay; new bundles start after the old
// trailer; the header ends without a recovery offset.
TEST(WriterFormat, ResumedWriterContinuesAnExistingArchive) {
  ScratchDir dir;
  const std::string path = dir.file("grow.sorvane");
  BufferedBuilder builder;
  for (int i = 0; i < 5; ++i) builder_add(builder, "old" + std::to_string(i), page("old " + std::to_string(i)));
  std::optional<ReadBack> before = written(std::move(builder), path);
  ASSERT_TRUE(before);
  // The size of the old file; the resumed writer starts its records here, just past the old
  // trailer.
  const uint64_t end = before->file.bytes().size();

  Result<platform::File> file = platform::File::open_read_write(path);
  ASSERT_TRUE(file.ok()) << file.status().message();
  // The file is positioned at its end before it is handed over, and end is also given to the
  // writer as its position.
  file->seek(end);
  Result<ArchiveWriter> writer =
      resume_archive_writer(ExistingArchive{std::move(file).value(), path, end, before->docs, before->bundles, {}});
  ASSERT_TRUE(writer.ok()) << writer.status().message();
  EXPECT_TRUE(writer->contains_key("old3"));
  // The old archive's keys count as held, so adding "old3" again is dropped.
  Result<bool> dup = writer_add_parsed(*writer, prepare_document("old3", page("dup")));
  ASSERT_TRUE(dup.ok());
  EXPECT_FALSE(*dup);
  for (int i = 0; i < 3; ++i) {
    Result<bool> r = writer_add_parsed(*writer, prepare_document("new" + std::to_string(i), page("new")));
    ASSERT_TRUE(r.ok()) << r.status().message();
    EXPECT_TRUE(*r);
  }
  // Closes the bundle of the three new documents, so "last" begins a third bundle at document 8.
  ASSERT_TRUE(flush_bundle(*writer).ok());
  ASSERT_TRUE(writer_add_parsed(*writer, prepare_document("last", page("last"))).ok());
  ASSERT_TRUE(finish_archive(std::move(writer).value()).ok());

  std::optional<ReadBack> after;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(path, after));
  // 5 old documents, 3 new ones and "last" make 9; the bundles are the old one, then 5..7, then 8.
  ASSERT_EQ(after->docs.size(), 9u);
  ASSERT_EQ(after->bundles.size(), 3u);
  EXPECT_EQ(after->bundles[0], before->bundles[0]);
  EXPECT_EQ(after->bundles[1].first_doc, 5u);
  EXPECT_EQ(after->bundles[1].doc_count, 3u);
  EXPECT_EQ(after->bundles[2].first_doc, 8u);
  // The first new document's record starts exactly where the old file ended.
  EXPECT_EQ(after->docs[5].record_offset, end);
  EXPECT_EQ(stored_html(*after, 2), stored_html(*before, 2));
  EXPECT_NE(stored_html(*after, 8).find("last"), std::string::npos);
  EXPECT_FALSE(header_recovery_offset(after->file.bytes()).has_value());
}

}  // namespace
}  // namespace sorvane::archive
