// The store worker beside a builder's or appender's caller: documents stored
// on its threads come out as the calling thread would store them, in order,
// however little may wait; a worker dropped with documents still waiting
// stops; a broken invariant met on a thread reaches the caller as the same
// exception; a forked child drops its copy of a worker without waiting for
// threads it does not have. scripts/run_tests.sh also runs these under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "append_fixture.h"
#include "archive/append.h"
#include "archive/buffered_builder.h"
#include "archive/store_worker.h"
#include "archive_fixture.h"
#include "common/invariant.h"
#include "os_support.h"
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

#ifndef _WIN32
// Holds every store lane at its next document until released, so that a
// fork finds documents still being stored.
class HeldLanes {
 public:
  HeldLanes() {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = 0;
    released_ = false;
    StoreWorker::set_store_hook_for_testing(&hold);
  }
  ~HeldLanes() {
    release();
    StoreWorker::set_store_hook_for_testing(nullptr);
  }
  void wait_until_held(int lanes) {
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [&] { return held_ >= lanes; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  static void hold() {
    std::unique_lock<std::mutex> lock(mu_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [] { return released_; });
  }
  static inline std::mutex mu_;
  static inline std::condition_variable changed_;
  static inline int held_ = 0;
  static inline bool released_ = false;
};

// Forks; the child runs `drop`, which lets go of its copy of a worker, and
// exits. A child that still waits after a minute is ended by its alarm. The
// child's exit code, or -1 when a signal ended it.
template <class Drop>
int fork_and_drop(Drop drop) {
  pid_t child = fork();
  if (child == 0) {
    ::alarm(60);
    drop();
    std::_Exit(0);
  }
  if (child < 0) return -2;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A forked child has the worker's memory but not its threads. Whatever the
// lanes were doing at the fork (waiting for work on their condition, storing
// a document, with more waiting behind it), the child drops its copy at once,
// and the parent's worker goes on to store every document.
TEST(StoreWorkerFork, AChildDropsItsCopyWhateverTheLanesAreDoing) {
  struct Case {
    const char* name;
    int added_while_held;  // after both lanes have stored one and wait for more
  };
  for (const Case& c : {Case{"both lanes waiting for work", 0}, Case{"one storing, one waiting", 1},
                        Case{"both storing, more waiting", 6}}) {
    SCOPED_TRACE(c.name);
    auto worker = make_store_worker();
    int docs = 0;
    for (; docs < static_cast<int>(StoreWorker::kLanes); ++docs) {
      worker->add("k" + std::to_string(docs), fixture::parse_or_die(page(docs)));
    }
    worker->wait_until_idle_for_testing();
    {
      HeldLanes lanes;
      for (int i = 0; i < c.added_while_held; ++i, ++docs) {
        worker->add("k" + std::to_string(docs), fixture::parse_or_die(page(docs)));
      }
      lanes.wait_until_held(std::min(c.added_while_held, static_cast<int>(StoreWorker::kLanes)));
      EXPECT_EQ(fork_and_drop([&] { worker.reset(); }), 0);
    }
    std::vector<std::unique_ptr<StoredDocument>> stored = worker->finish();
    ASSERT_EQ(stored.size(), static_cast<size_t>(docs));
    for (int i = 0; i < docs; ++i) {
      ASSERT_TRUE(stored[i]->failure().ok());
      EXPECT_EQ(stored[i]->view().key, "k" + std::to_string(i));
    }
  }
}

// A child forked from a process whose builder holds documents still being
// stored drops its copy at once; the parent's builder then writes every
// document it was given.
TEST(StoreWorkerFork, AChildDropsItsCopyOfABuilderAndTheParentWritesEverything) {
  readback::ScratchDir dir;
  std::vector<std::string> keys;
  BufferedBuilder builder;
  {
    HeldLanes lanes;
    for (int i = 0; i < 12; ++i) {
      keys.push_back("before" + std::to_string(i));
      builder_add(builder, keys.back(), fixture::parse_or_die(page(i)));
    }
    lanes.wait_until_held(StoreWorker::kLanes);
    EXPECT_EQ(fork_and_drop([&] { BufferedBuilder dropped = std::move(builder); }), 0);
    EXPECT_TRUE(readback::dir_entries(dir.path()).empty());
  }
  for (int i = 0; i < 5; ++i) {
    keys.push_back("after" + std::to_string(i));
    builder_add(builder, keys.back(), fixture::parse_or_die(page(i)));
  }
  const std::string path = dir.file("a.sorvane");
  ASSERT_TRUE(write_new_archive(std::move(builder), path).ok());
  EXPECT_EQ(readback::keys_of(path), keys);
}

// The same for an appender: the child's drop writes, cuts and unlocks
// nothing, and the parent's commit holds the old documents and every new one.
TEST(StoreWorkerFork, AChildDropsItsCopyOfAnAppenderAndTheParentCommitsEverything) {
  using namespace append_testing;
  readback::ScratchDir dir;
  const std::string path = dir.file("a.sorvane");
  std::vector<Page> pages = make_pages("old", 3, true);
  write_archive(path, pages, true);
  Result<ArchiveAppender> appender = append_archive_open(path);
  ASSERT_TRUE(appender.ok()) << appender.status().message();
  {
    HeldLanes lanes;
    for (const Page& p : make_pages("before", 12, true, 9000)) {
      ASSERT_TRUE(writer_add_with_meta(*appender, p.key, fixture::parse_or_die(p.html), p.row()).ok());
      pages.push_back(p);
    }
    lanes.wait_until_held(StoreWorker::kLanes);
    const std::vector<uint8_t> before = read_file(path);
    EXPECT_EQ(fork_and_drop([&] { std::optional<ArchiveAppender> dropped(std::move(appender).value()); }), 0);
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(test_support::locked_elsewhere(path));
  }
  for (const Page& p : make_pages("after", 4, true)) {
    ASSERT_TRUE(writer_add_with_meta(*appender, p.key, fixture::parse_or_die(p.html), p.row()).ok());
    pages.push_back(p);
  }
  ASSERT_TRUE(finish_writer(std::move(appender).value()).ok());
  expect_archive_holds(path, pages, true);
}
#endif

}  // namespace
}  // namespace sorvane::archive
