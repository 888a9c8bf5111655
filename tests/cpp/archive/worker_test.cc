// The store worker beside a builder's or appender's caller: documents stored
// on its threads come out as the calling thread would store them, in order,
// however little may wait; a worker dropped with documents still waiting
// stops; a broken invariant met on a thread reaches the caller as the same
// exception. scripts/run_tests.sh also runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/buffered_builder.h"
#include "archive/store_worker.h"
#include "archive_fixture.h"
#include "common/invariant.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

std::string page(int i) {
  std::string html = "<div class=c" + std::to_string(i % 5) + ">";
  for (int k = 0; k < i % 9; ++k) html += "<p>" + std::string(3000 + 97 * k, static_cast<char>('a' + k)) + "</p>";
  return html + "</div>";
}

void expect_same(const StoredDocumentView& a, const StoredDocumentView& b) {
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.grapheme_count, b.grapheme_count);
  EXPECT_EQ(a.content_hash, b.content_hash);
  EXPECT_TRUE(std::equal(a.record.begin(), a.record.end(), b.record.begin(), b.record.end()));
  EXPECT_TRUE(std::equal(a.compressed.begin(), a.compressed.end(), b.compressed.begin(), b.compressed.end()));
  EXPECT_TRUE(std::equal(a.comp_ends.begin(), a.comp_ends.end(), b.comp_ends.begin(), b.comp_ends.end()));
  EXPECT_TRUE(std::equal(a.raw_ends.begin(), a.raw_ends.end(), b.raw_ends.begin(), b.raw_ends.end()));
}

TEST(StoreWorker, StoresAsTheCallerWouldAtAnyWaitingBound) {
  constexpr int kDocs = 60;
  DocumentStorer direct;
  std::vector<StoredDocument> expected;
  for (int i = 0; i < kDocs; ++i) {
    expected.push_back(direct.store(prepare_document("k" + std::to_string(i), fixture::parse_or_die(page(i)))));
  }
  // 1 byte: each document waits alone; the default: many wait at once.
  for (size_t bound : {size_t{1}, StoreWorker::kMaxWaitingBytes}) {
    SCOPED_TRACE(bound);
    StoreWorker worker(bound);
    for (int i = 0; i < kDocs; ++i) worker.add("k" + std::to_string(i), fixture::parse_or_die(page(i)));
    EXPECT_EQ(worker.count(), static_cast<size_t>(kDocs));
    std::vector<std::unique_ptr<StoredDocument>> stored = worker.finish();
    ASSERT_EQ(stored.size(), static_cast<size_t>(kDocs));
    for (int i = 0; i < kDocs; ++i) {
      ASSERT_TRUE(stored[i]->failure().ok());
      expect_same(stored[i]->view(), expected[i].view());
    }
  }
}

// As an appender takes them: whatever is stored after each add, then the
// rest, waiting. The documents come out in order, as stored directly, with a
// dictionary given to both.
TEST(StoreWorker, TakenOneByOneInOrder) {
  constexpr int kDocs = 60;
  const std::vector<uint8_t> dictionary(4096, 'a');
  DocumentStorer direct(dictionary);
  StoreWorker worker(StoreWorker::kMaxWaitingBytes, dictionary);
  std::vector<std::unique_ptr<StoredDocument>> taken;
  for (int i = 0; i < kDocs; ++i) {
    worker.add("k" + std::to_string(i), fixture::parse_or_die(page(i)));
    while (std::unique_ptr<StoredDocument> doc = worker.take_if_stored()) taken.push_back(std::move(doc));
  }
  EXPECT_EQ(worker.count() + taken.size(), static_cast<size_t>(kDocs));
  while (worker.count() != 0) taken.push_back(worker.take());
  EXPECT_EQ(worker.take_if_stored(), nullptr);
  ASSERT_EQ(taken.size(), static_cast<size_t>(kDocs));
  for (int i = 0; i < kDocs; ++i) {
    StoredDocument expected = direct.store(prepare_document("k" + std::to_string(i), fixture::parse_or_die(page(i))));
    ASSERT_TRUE(taken[i]->failure().ok());
    expect_same(taken[i]->view(), expected.view());
  }
}

TEST(StoreWorker, DroppedWithDocumentsWaitingStops) {
  StoreWorker worker;
  for (int i = 0; i < 40; ++i) worker.add("k" + std::to_string(i), fixture::parse_or_die(page(i)));
}

TEST(StoreWorker, BrokenInvariantReachesTheCaller) {
  StoreWorker worker;
  dom::DomDocument broken = fixture::parse_or_die("<p>" + std::string(100, 'x') + "</p>");
  broken.text.resize(10);  // its text node now ends past the text
  worker.add("broken", std::move(broken));
  EXPECT_THROW(worker.finish(), InvariantError);
}

// A builder assigned over while its own documents are being stored: they
// go, their worker first, and the builder writes the other's documents.
TEST(StoreWorker, BuilderAssignedOverWhileStoring) {
  BufferedBuilder builder;
  BufferedBuilder other;
  for (int i = 0; i < 30; ++i) builder_add(builder, "mine" + std::to_string(i), fixture::parse_or_die(page(i)));
  for (int i = 0; i < 20; ++i) builder_add(other, "theirs" + std::to_string(i), fixture::parse_or_die(page(i)));
  builder = std::move(other);
  EXPECT_EQ(builder.pending_count(), 20u);
  readback::ScratchDir dir;
  ASSERT_TRUE(write_new_archive(std::move(builder), dir.file("a.sorvane")).ok());
  std::optional<readback::ReadBack> archive;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(dir.file("a.sorvane"), archive));
  ASSERT_EQ(archive->docs.size(), 20u);
  EXPECT_EQ(archive->docs[0].key, "theirs0");
}

}  // namespace
}  // namespace sorvane::archive
