// Every page of the web corpus, stored as one bundle: each record and the
// block pass their checks and read back equal to the parsed page, node by
// node and byte by byte. Also reports the frames' compression.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive/bundle_strings.h"
#include "archive_fixture.h"
#include "corpus_pages.h"

namespace sorvane::archive {
namespace {

TEST(Corpus, EveryPageRoundTrips) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(pages);
  std::vector<PreparedDocument> docs;
  std::vector<dom::DomDocument> parsed;
  for (const auto& [name, html] : pages) {
    parsed.push_back(fixture::parse_or_die(html));
    docs.push_back(prepare_document(name, fixture::parse_or_die(html)));
  }
  fixture::StoredBundle stored = fixture::store_documents(std::move(docs));

  Result<BundleStringsView> block = check_bundle_block(stored.block, pages.size());
  ASSERT_TRUE(block.ok()) << block.status().message();
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].name);
    fixture::OpenedDocument opened = fixture::open_document(stored.records[i], *block, i);
    EXPECT_EQ(opened.record.key(), pages[i].name);
    std::string whole = opened.text->to_contiguous();
    EXPECT_EQ(whole, parsed[i].text);
    fixture::expect_same_document(opened.view(), parsed[i]);
  }
  double mib = static_cast<double>(stored.raw_bytes) / (1 << 20);
  std::printf("[ corpus ] %zu pages, %.2f MiB of text in %zu frames, compressed to %zu bytes (ratio %.2f)\n",
              pages.size(), mib, block->frame_count(), block->text.size(),
              static_cast<double>(stored.raw_bytes) / static_cast<double>(block->text.size()));
}

}  // namespace
}  // namespace sorvane::archive
