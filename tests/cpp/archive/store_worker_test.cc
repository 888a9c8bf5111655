// The store worker: documents stored on its thread come out as the calling
// thread would store them, in order, however little may wait; a worker
// dropped with documents still waiting stops; a broken invariant met on the
// thread reaches the caller as the same exception.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/store_worker.h"
#include "archive_fixture.h"
#include "common/invariant.h"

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
    std::vector<std::unique_ptr<StoredDocument>> slots;
    StoreWorker worker(bound);
    for (int i = 0; i < kDocs; ++i) {
      slots.push_back(std::make_unique<StoredDocument>());
      worker.submit("k" + std::to_string(i), fixture::parse_or_die(page(i)), *slots.back());
    }
    worker.drain();
    for (int i = 0; i < kDocs; ++i) {
      ASSERT_TRUE(slots[i]->failure().ok());
      expect_same(slots[i]->view(), expected[i].view());
    }
  }
}

TEST(StoreWorker, DroppedWithDocumentsWaitingStops) {
  std::vector<std::unique_ptr<StoredDocument>> slots;
  {
    StoreWorker worker;
    for (int i = 0; i < 40; ++i) {
      slots.push_back(std::make_unique<StoredDocument>());
      worker.submit("k" + std::to_string(i), fixture::parse_or_die(page(i)), *slots.back());
    }
  }
  SUCCEED();
}

TEST(StoreWorker, BrokenInvariantReachesTheCaller) {
  std::vector<std::unique_ptr<StoredDocument>> slots(2);
  for (auto& s : slots) s = std::make_unique<StoredDocument>();
  StoreWorker worker;
  dom::DomDocument broken = fixture::parse_or_die("<p>" + std::string(100, 'x') + "</p>");
  broken.text.resize(10);  // its text node now ends past the text
  worker.submit("broken", std::move(broken), *slots[0]);
  EXPECT_THROW(worker.drain(), InvariantError);
  // Reported once; the worker goes on with later documents.
  worker.submit("fine", fixture::parse_or_die(page(3)), *slots[1]);
  worker.drain();
  EXPECT_EQ(slots[1]->view().key, "fine");
}

}  // namespace
}  // namespace sorvane::archive
