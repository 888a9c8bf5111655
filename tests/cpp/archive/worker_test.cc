// The workers beside a builder's or appender's caller. The store worker:
// documents stored on its thread come out as the calling thread would store
// them, in order, however little may wait; a worker dropped with documents
// still waiting stops; a broken invariant met on the thread reaches the
// caller as the same exception. The frame worker: the block it fills is the
// block the calling thread would fill. scripts/run_tests.sh also runs these
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/buffered_builder.h"
#include "archive/frame_worker.h"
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

TEST(FrameWorker, FillsTheBlockTheCallerWould) {
  std::vector<std::pair<std::string, std::vector<uint32_t>>> docs;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int k = 0; k < i % 7; ++k) text += std::string(9000 + 131 * k, static_cast<char>('a' + (i + k) % 26));
    std::vector<uint32_t> ends;
    for (uint32_t at = 20'000; at < text.size(); at += 20'000) ends.push_back(at);
    if (!text.empty()) ends.push_back(static_cast<uint32_t>(text.size()));
    docs.emplace_back(std::move(text), std::move(ends));
  }
  Result<FrameCompressor> inline_compressor = new_frame_compressor();
  Result<FrameCompressor> worker_compressor = new_frame_compressor();
  ASSERT_TRUE(inline_compressor.ok() && worker_compressor.ok());
  BundleStrings expected = new_bundle_strings(docs.size());
  for (const auto& [text, ends] : docs) {
    CompressedFrames frames = compress_frames(*inline_compressor, text, ends).value();
    ASSERT_TRUE(append_document_strings(expected, frames.bytes, frames.comp_ends, ends).ok());
  }
  BundleStrings filled = new_bundle_strings(docs.size());
  FrameWorker worker(std::move(worker_compressor).value());
  for (const auto& [text, ends] : docs) worker.submit(text, ends, filled);
  ASSERT_TRUE(worker.drain().ok());
  EXPECT_EQ(filled.text, expected.text);
  EXPECT_EQ(filled.comp_ends, expected.comp_ends);
  EXPECT_EQ(filled.raw_ends, expected.raw_ends);
  EXPECT_EQ(filled.doc_frames, expected.doc_frames);
}

}  // namespace
}  // namespace sorvane::archive
