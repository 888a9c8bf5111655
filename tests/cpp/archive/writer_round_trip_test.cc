// Archives written by the fresh build, opened as a reader opens them: every
// document, key and metadata cell comes back as it went in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/buffered_builder.h"
#include "archive/mapped_archive.h"
#include "archive_fixture.h"
#include "corpus_pages.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using readback::ScratchDir;

// Opens the file through the mapped reader. On failure it records a non-fatal failure and returns
// null, so callers ASSERT on the result.
ArchiveRef open_or_fail(const std::string& path) {
  Result<ArchiveRef> opened = open_mapped_archive(path);
  EXPECT_TRUE(opened.ok()) << opened.status().message();
  return opened.ok() ? *opened : nullptr;
}

TEST(WriterRoundTrip, EmptyArchiveOpens) {
  ScratchDir dir;
  const std::string path = dir.file("empty.sorvane");
  // A builder with no documents still writes a file the reader opens, with no documents and no
  // metadata; even the empty key finds nothing.
  ASSERT_TRUE(write_new_archive(BufferedBuilder(), path).ok());
  ArchiveRef archive = open_or_fail(path);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->doc_count(), 0u);
  EXPECT_FALSE(archive->has_metadata());
  EXPECT_FALSE(find_key(*archive, "").has_value());
}

// The corpus with a metadata row per page, in three bundles.
TEST(WriterRoundTrip, CorpusPagesKeysAndRows) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << SORVANE_CORPUS_DIR;
  ScratchDir dir;
  const std::string path = dir.file("corpus.sorvane");
  BufferedBuilder builder;
  // Two columns: a string holding the page name and an integer holding its HTML size.
  ASSERT_TRUE(set_meta_schema(builder, {{"name", MetaType::kStr}, {"size", MetaType::kInt}}).ok());
  // Each page twice and a filler between, so that documents span bundles.
  std::vector<std::string> keys;
  for (int copy = 0; copy < 2; ++copy) {
    for (const auto& p : pages) {
      keys.push_back(p.name + "#" + std::to_string(copy));
      MetaRow row = {MetaValue(std::string_view(p.name)), MetaValue(static_cast<int64_t>(p.html.size()))};
      ASSERT_TRUE(builder_add_with_meta(builder, keys.back(), fixture::parse_or_die(p.html), row).ok());
    }
    // 900 fillers per copy push the count past bundle boundaries. With 2 corpus pages this gives 2
    // × (2 + 900) = 1804 documents.
    for (int i = 0; i < 900; ++i) {
      keys.push_back("filler" + std::to_string(copy) + "_" + std::to_string(i));
      builder_add(builder, keys.back(), fixture::parse_or_die("<i>" + std::to_string(i) + "</i>"));
    }
  }
  ASSERT_TRUE(write_new_archive(std::move(builder), path).ok());

  ArchiveRef archive = open_or_fail(path);
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->doc_count(), keys.size());
  // Bundles hold 1000 documents each, rounded up: 1804 documents give (1804 + 999) / 1000 = 2
  // bundles.
  EXPECT_EQ(archive->bundle_count(), (keys.size() + 999) / 1000);
  EXPECT_EQ(archived_keys_to_strings(*archive), keys);
  // Each key maps back to its insertion position, so the archive keeps documents in the order they
  // were added.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(find_key(*archive, keys[i]), std::optional<uint32_t>(i));

  const MetaTableView& meta = *archive->meta_table();
  // Each copy adds every page and then 900 fillers, so page j of copy c sits at c × stride + j.
  const size_t stride = pages.size() + 900;
  for (int copy = 0; copy < 2; ++copy) {
    for (size_t j = 0; j < pages.size(); ++j) {
      const uint64_t i = copy * stride + j;
      SCOPED_TRACE(keys[i]);
      Result<ArchiveDocument> doc = open_document(archive, i);
      ASSERT_TRUE(doc.ok()) << doc.status().message();
      EXPECT_EQ(document_key(*doc), keys[i]);
      fixture::expect_same_document(document_dom_view_with_text(*doc), fixture::parse_or_die(pages[j].html));
      // Stops at the first fatal failure from the document comparison instead of repeating it for
      // every later page.
      if (HasFatalFailure()) return;
      // Each page's cells hold the name and HTML size from the row it was added with.
      EXPECT_EQ(meta_cell(meta.column(0), i), std::optional<MetaValue>(std::string_view(pages[j].name)));
      EXPECT_EQ(meta_cell(meta.column(1), i), std::optional<MetaValue>(static_cast<int64_t>(pages[j].html.size())));
    }
    // Fillers were added without a row: nulls.
    EXPECT_FALSE(meta_cell(meta.column(0), copy * stride + pages.size()).has_value());
  }
}

}  // namespace
}  // namespace sorvane::archive
