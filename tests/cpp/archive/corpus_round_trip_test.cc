// Every page of the web corpus, stored as one bundle: each record and the
// block pass their checks and read back equal to the parsed page, node by
// node and byte by byte. Also reports the frames' compression.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "archive/bundle_strings.h"
#include "archive_fixture.h"
#include "corpus_pages.h"

namespace sorvane::archive {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(Corpus, EveryPageRoundTrips) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(pages);
  std::vector<PreparedDocument> docs;
  std::vector<dom::DomDocument> parsed;
  for (const auto& [name, html] : pages) {
    parsed.push_back(fixture::parse_or_die(html));
    docs.push_back(prepare_document(name, fixture::parse_or_die(html)));
  }
  Clock::time_point t0 = Clock::now();
  fixture::StoredBundle stored = fixture::store_documents(std::move(docs));
  double store_seconds = seconds_since(t0);

  Result<BundleStringsView> block = check_bundle_block(stored.block, pages.size());
  ASSERT_TRUE(block.ok()) << block.status().message();
  double decode_seconds = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].name);
    fixture::OpenedDocument opened = fixture::open_document(stored.records[i], *block, i);
    EXPECT_EQ(opened.record.key(), pages[i].name);
    Clock::time_point t1 = Clock::now();
    std::string whole = opened.text->to_contiguous();
    decode_seconds += seconds_since(t1);
    EXPECT_EQ(whole, parsed[i].text);
    fixture::expect_same_document(opened.view(), parsed[i]);
  }
  double mib = static_cast<double>(stored.raw_bytes) / (1 << 20);
  std::printf("[ corpus ] %zu pages, %.2f MiB of text in %zu frames, compressed to %zu bytes (ratio %.2f); "
              "store %.0f MiB/s, decode %.0f MiB/s\n",
              pages.size(), mib, block->frame_count(), block->text.size(),
              static_cast<double>(stored.raw_bytes) / static_cast<double>(block->text.size()), mib / store_seconds,
              mib / decode_seconds);
}

}  // namespace
}  // namespace sorvane::archive
