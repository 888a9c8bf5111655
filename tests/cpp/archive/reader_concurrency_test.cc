// One opened archive read from 8 threads at once: documents opened
// concurrently (check flags set by whichever thread gets there first), one
// document's decode-once cells filled from every thread, and the archive's
// last reference dropped on a worker thread. Built and run under
// ThreadSanitizer by scripts/run_tests.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_document.h"
#include "archive/mapped_archive.h"
#include "common/invariant.h"
#include "reader_fixture.h"

namespace sorvane::archive {
namespace {

constexpr int kThreads = 8;

struct Expected {
  std::vector<uint8_t> bytes;
  std::vector<std::string> keys;
  std::vector<std::string> texts;
};

// Twelve documents in six bundles, one of them spread over several frames.
Expected make_archive() {
  Expected e;
  std::vector<fixture::TestDoc> docs;
  for (int i = 0; i < 12; ++i) {
    std::string body;
    int paragraphs = i == 5 ? 10 : 3;
    for (int p = 0; p < paragraphs; ++p) {
      body += "<p>" + std::string(i == 5 ? 5'000 : 40, static_cast<char>('a' + (i + p) % 26)) + "</p>";
    }
    docs.push_back({"doc-" + std::to_string(i), body});
    e.keys.push_back(docs.back().key);
    std::string text;
    for (int p = 0; p < paragraphs; ++p) {
      text += std::string(i == 5 ? 5'000 : 40, static_cast<char>('a' + (i + p) % 26));
    }
    e.texts.push_back(text);
  }
  e.bytes = fixture::build_archive(docs, fixture::bundles_of(2)).bytes;
  return e;
}

TEST(ReaderConcurrency, DocumentsOfOneArchiveFromEightThreads) {
  Expected expected = make_archive();
  for (int round = 0; round < 20; ++round) {
    Result<ArchiveRef> opened = open_archive_from_bytes(expected.bytes);
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    ArchiveRef archive = std::move(opened).value();
    Result<ArchiveDocument> shared = open_document(archive, 5);
    ASSERT_TRUE(shared.ok());
    ASSERT_GT(shared->frame_count(), 1u);
    std::atomic<int> mismatches{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t, mine = archive] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        // Every thread walks the documents from another starting point, so
        // first uses of each bundle race.
        for (uint64_t k = 0; k < mine->doc_count(); ++k) {
          uint64_t i = (k + static_cast<uint64_t>(t)) % mine->doc_count();
          Result<ArchiveDocument> d = open_document(mine, i);
          if (!d.ok() || document_key(*d) != expected.keys[i] ||
              document_string_source(*d).to_contiguous() != expected.texts[i] ||
              find_key(*mine, expected.keys[i]) != std::optional<uint32_t>(static_cast<uint32_t>(i))) {
            mismatches.fetch_add(1);
          }
        }
        // One document's cells filled from every thread at once.
        if (document_dom_view_with_text(*shared).text.to_contiguous() != expected.texts[5]) mismatches.fetch_add(1);
        if (document_string_source(*shared).to_contiguous() != expected.texts[5]) mismatches.fetch_add(1);
      });
    }
    archive.reset();  // the threads' copies keep it mapped
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(shared->frames_decoded(), shared->frame_count());  // each frame decoded once
    const MappedArchive& a = shared->archive();
    for (uint64_t b = 0; b < a.bundle_count(); ++b) EXPECT_TRUE(a.bundle_checked(b)) << b;
    EXPECT_EQ(shared->archive_ref().use_count(), 1);
  }
}

// The last holder may be any thread: documents released on workers in any
// order unmap the archive exactly once.
TEST(ReaderConcurrency, LastReferenceDroppedOnAWorker) {
  Expected expected = make_archive();
  for (int round = 0; round < 50; ++round) {
    Result<ArchiveRef> opened = open_archive_from_bytes(expected.bytes);
    ASSERT_TRUE(opened.ok());
    ArchiveRef archive = std::move(opened).value();
    std::vector<ArchiveDocument> docs;
    for (uint64_t i = 0; i < archive->doc_count(); ++i) docs.push_back(std::move(open_document(archive, i)).value());
    archive.reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      std::vector<ArchiveDocument> mine;
      for (size_t i = t; i < docs.size(); i += kThreads) mine.push_back(std::move(docs[i]));
      threads.emplace_back([mine = std::move(mine)]() mutable {
        for (ArchiveDocument& d : mine) (void)document_string_source(d).to_contiguous();
        mine.clear();
      });
    }
    for (std::thread& th : threads) th.join();
  }
}

}  // namespace
}  // namespace sorvane::archive
