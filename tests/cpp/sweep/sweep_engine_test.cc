// The sweep engine: worker count, merge order, and how failures of documents
// and of workers end a sweep after every worker has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_document.h"
#include "archive/archived_document.h"
#include "archive/format.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive_fixture.h"
#include "common/le_bytes.h"
#include "css/owned.h"
#include "dom/dom_view.h"
#include "platform/cpu.h"
#include "reader_fixture.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_queries.h"
#include "sweep_test_support.h"

namespace sorvane::sweep {
namespace {

using archive::ArchiveDocument;
using archive::ArchiveRef;
using archive::fixture::BuiltArchive;
using archive::fixture::TestDoc;
using namespace sweep_testing;

std::string key_of(size_t i) {
  std::string digits = std::to_string(i);
  return "doc-" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

std::vector<TestDoc> numbered_docs(size_t count) {
  std::vector<TestDoc> docs;
  for (size_t i = 0; i < count; ++i) {
    docs.push_back({key_of(i), "<p class=c" + std::to_string(i % 3) + ">text " + std::to_string(i) +
                                   "</p><a href='/x" + std::to_string(i) + "'>link</a>", std::nullopt});
  }
  return docs;
}

BuiltArchive numbered_archive(size_t count) {
  return archive::fixture::build_archive(numbered_docs(count), archive::fixture::bundles_of(4));
}

// Makes the record of document `doc` fail its structural check on open.
void damage_record(BuiltArchive& b, size_t doc) {
  size_t first_vector = b.records[doc].offset + b.records[doc].length - archive::kDocumentRecordRootSize +
                        archive::kRecordDocumentAt + archive::kArchivedFirstVectorAt;
  store_i64(b.bytes.data() + first_vector, INT64_MAX / 2);
}

// Flips the first byte of bundle `bundle`'s compressed text: the zstd magic of
// its first document's first frame.
void damage_first_frame(BuiltArchive& b, size_t bundle) {
  size_t field = b.blocks[bundle].offset + b.blocks[bundle].length - archive::kBundleStringsRootSize +
                 archive::kBlockTextAt;
  archive::RelVector text = archive::load_rel_vector(b.bytes.data() + field);
  b.bytes[field + text.distance] ^= 0xFF;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

TEST(SweepWorkerCount, NeverMoreWorkersThanDocumentsButAtLeastOne) {
  struct Case {
    uint64_t docs;
    unsigned processors;
    unsigned workers;
  };
  const Case cases[] = {{0, 8, 1}, {1, 8, 1}, {3, 8, 3}, {8, 8, 8}, {100, 8, 8},
                        {100, 1, 1}, {0, 1, 1}, {5, 2, 2}, {UINT64_MAX, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(sweep_worker_count(c.docs, c.processors), c.workers) << c.docs << " docs, " << c.processors;
  }
  unsigned p = platform::available_processors();
  EXPECT_EQ(sweep_worker_count(1000, 0), std::min(1000u, p));
  EXPECT_EQ(sweep_worker_count(0, 0), 1u);
}

TEST(SweepVerdict, FirstFailureInSpawnOrderDecides) {
  using E = WorkerEnd;
  struct Case {
    std::vector<E> ends;
    bool rows;
    size_t error_worker;
    std::string died;  // empty: no internal error
  };
  const std::string panicked(kWorkerPanickedPrefix);
  const Case cases[] = {
      {{E::kRows}, true, 0, ""},
      {{E::kRows, E::kRows, E::kRows}, true, 0, ""},
      {{E::kRows, E::kError, E::kError}, false, 1, ""},
      {{E::kError, E::kRows, E::kRows}, false, 0, ""},
      {{E::kRows, E::kDied, E::kError}, false, 0, panicked},
      {{E::kDied, E::kDied}, false, 0, panicked},
      // An error first, then a worker that died: the join of the dead one fails.
      {{E::kError, E::kRows, E::kDied}, false, 0, "a scoped thread panicked"},
      {{E::kRows, E::kError, E::kDied, E::kError}, false, 1, "a scoped thread panicked"},
  };
  for (const Case& c : cases) {
    SweepVerdict v = judge_workers(c.ends);
    EXPECT_EQ(v.rows, c.rows);
    if (c.died.empty()) {
      EXPECT_FALSE(v.died.has_value());
      if (!c.rows) {
        EXPECT_EQ(v.error_worker, c.error_worker);
      }
    } else {
      ASSERT_TRUE(v.died.has_value());
      EXPECT_EQ(v.died->code(), Code::kInternal);
      EXPECT_TRUE(starts_with(v.died->message(), c.died)) << v.died->message();
    }
  }
}

TEST(RunSweep, KeptRowsComeBackInArchiveOrder) {
  BuiltArchive b = numbered_archive(41);
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  for (unsigned p : kWorkerCounts) {
    SCOPED_TRACE(p);
    std::atomic<uint32_t> ended{0};
    std::atomic<uint32_t> queried{0};
    SweepOptions options{p, nullptr, &ended};
    // Odd indices only, so dropped documents are left out. With several
    // workers, the one that claims document 1 holds it until every other
    // document is done, so rows reach the merge out of order.
    auto query = [&](const ArchiveDocument& doc) -> Result<std::optional<uint64_t>> {
      if (doc.index() == 1 && p > 1) {
        while (queried.load() < 40) std::this_thread::yield();
      }
      queried.fetch_add(1);
      if (doc.index() % 2 == 0) return std::optional<uint64_t>();
      return std::optional<uint64_t>(doc.index());
    };
    Result<std::vector<SweepEntry<uint64_t>>> rows = run_sweep<uint64_t>(a, true, query, options);
    ASSERT_TRUE(rows.ok()) << rows.status().message();
    ASSERT_EQ(rows->size(), 20u);
    for (size_t r = 0; r < rows->size(); ++r) {
      EXPECT_EQ((*rows)[r].payload, 2 * r + 1);
      EXPECT_EQ((*rows)[r].key, key_of(2 * r + 1));
    }
    EXPECT_EQ(queried.load(), 41u);  // each document claimed once
    EXPECT_EQ(ended.load(), p);
  }
}

TEST(RunSweep, KeysOnlyWhenAsked) {
  BuiltArchive b = numbered_archive(5);
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  auto query = [](const ArchiveDocument&) -> Result<std::optional<int>> { return std::optional<int>(1); };
  Result<std::vector<SweepEntry<int>>> rows = run_sweep<int>(a, false, query, {2});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 5u);
  for (const SweepEntry<int>& row : *rows) EXPECT_TRUE(row.key.empty());
}

TEST(RunSweep, EmptyArchiveRunsOneWorkerAndFindsNothing) {
  BuiltArchive b = archive::fixture::build_archive({});
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->doc_count(), 0u);
  css::OwnedSelector s = compile("p");
  for (unsigned p : kWorkerCounts) {
    std::atomic<uint32_t> ended{0};
    SweepOptions options{p, nullptr, &ended};
    Result<std::vector<std::string>> keys = sweep_matching(a, s.list(), options);
    ASSERT_TRUE(keys.ok());
    EXPECT_TRUE(keys->empty());
    EXPECT_EQ(ended.load(), 1u);
    Result<uint64_t> count = sweep_scan_count(a, s.list(), std::nullopt, {p});
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 0u);
    Result<std::vector<KeyedTexts>> texts = sweep_scan_text(a, s.list(), {p});
    ASSERT_TRUE(texts.ok());
    EXPECT_TRUE(texts->empty());
    Result<std::vector<KeyedValues>> attrs = sweep_scan_attr(a, s.list(), "href", false, {p});
    ASSERT_TRUE(attrs.ok());
    EXPECT_TRUE(attrs->empty());
  }
}

// A document that does not open ends only its worker: the others sweep on to
// the end, and the call reports the error once every worker has ended.
TEST(RunSweep, DamagedRecordFailsTheSweepAfterEveryWorkerEnded) {
  constexpr size_t kDocs = 40;
  constexpr size_t kBad = 17;
  BuiltArchive b = numbered_archive(kDocs);
  damage_record(b, kBad);
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector s = compile("p");
  for (unsigned p : kWorkerCounts) {
    SCOPED_TRACE(p);
    std::atomic<uint32_t> ended{0};
    std::atomic<uint32_t> queried{0};
    SweepOptions options{p, nullptr, &ended};
    auto query = [&](const ArchiveDocument&) -> Result<std::optional<int>> {
      queried.fetch_add(1);
      return std::optional<int>(1);
    };
    Result<std::vector<SweepEntry<int>>> rows = run_sweep<int>(a, true, query, options);
    ASSERT_FALSE(rows.ok());
    archive::fixture::expect_archive_error(rows.status(), archive::ArchiveErrorKind::kValidate,
                                           archive::kStructuralFailureText);
    EXPECT_EQ(ended.load(), p);
    // One worker alone stops at the bad document; with more, the others
    // claim every document but the bad one.
    EXPECT_EQ(queried.load(), p == 1 ? kBad : kDocs - 1);

    // The same through every query kind.
    archive::fixture::expect_archive_error(sweep_scan_count(a, s.list(), std::nullopt, {p}).status(),
                                           archive::ArchiveErrorKind::kValidate, archive::kStructuralFailureText);
    archive::fixture::expect_archive_error(sweep_matching(a, s.list(), {p}).status(),
                                           archive::ArchiveErrorKind::kValidate, archive::kStructuralFailureText);
    archive::fixture::expect_archive_error(sweep_scan_text(a, s.list(), {p}).status(),
                                           archive::ArchiveErrorKind::kValidate, archive::kStructuralFailureText);
  }
}

TEST(RunSweep, ExceptionInTheQueryIsAWorkerThatDied) {
  BuiltArchive b = numbered_archive(12);
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  struct Case {
    const char* name;
    std::function<void(uint64_t)> fail;
  };
  const Case cases[] = {
      {"logic error on one document",
       [](uint64_t i) {
         if (i == 7) throw std::logic_error("broken invariant");
       }},
      {"a non-standard exception on every document", [](uint64_t) { throw 42; }},
  };
  for (const Case& c : cases) {
    for (unsigned p : kWorkerCounts) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(p));
      std::atomic<uint32_t> ended{0};
      auto query = [&](const ArchiveDocument& doc) -> Result<std::optional<int>> {
        c.fail(doc.index());
        return std::optional<int>(1);
      };
      Result<std::vector<SweepEntry<int>>> rows = run_sweep<int>(a, true, query, {p, nullptr, &ended});
      ASSERT_FALSE(rows.ok());
      EXPECT_EQ(rows.status().code(), Code::kInternal);
      EXPECT_TRUE(starts_with(rows.status().message(), kWorkerPanickedPrefix)) << rows.status().message();
      EXPECT_EQ(ended.load(), p);
    }
  }
}

// A damaged text frame kills the worker that reads it: an internal error,
// never a crash. Queries that read no text never decode it.
TEST(RunSweep, CorruptFrameEndsTextQueriesWithAnInternalError) {
  BuiltArchive b = numbered_archive(12);
  damage_first_frame(b, 1);  // document 4's frame
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector p_sel = compile("p");
  css::OwnedSelector text_sel = compile("p[text*='text 1']");
  for (unsigned p : kWorkerCounts) {
    SCOPED_TRACE(p);
    Result<std::vector<KeyedTexts>> texts = sweep_scan_text(a, p_sel.list(), {p});
    ASSERT_FALSE(texts.ok());
    EXPECT_EQ(texts.status().code(), Code::kInternal);
    EXPECT_TRUE(starts_with(texts.status().message(), kWorkerPanickedPrefix)) << texts.status().message();
    // A selector that tests text reads the frame too.
    Result<std::vector<std::string>> keys = sweep_matching(a, text_sel.list(), {p});
    ASSERT_FALSE(keys.ok());
    EXPECT_EQ(keys.status().code(), Code::kInternal);

    Result<uint64_t> count = sweep_scan_count(a, p_sel.list(), std::nullopt, {p});
    ASSERT_TRUE(count.ok()) << count.status().message();
    EXPECT_EQ(*count, 12u);
    Result<std::vector<KeyedValues>> classes = sweep_scan_attr(a, p_sel.list(), "class", false, {p});
    ASSERT_TRUE(classes.ok()) << classes.status().message();
    EXPECT_EQ(classes->size(), 12u);
  }
}

// In document `doc` (stored narrow), points the link back of the last of
// the `tag` nodes at the first: still backwards, so it passes every check,
// but it disagrees with the links forward.
void skip_back_over_siblings(BuiltArchive& b, size_t doc, std::string_view tag) {
  std::span<const uint8_t> record(b.bytes.data() + b.records[doc].offset, b.records[doc].length);
  dom::DomView v = archive::dom_view_from_archived(
      record, record.size() - archive::kDocumentRecordRootSize + archive::kRecordDocumentAt, {});
  ASSERT_FALSE(v.nodes.wide());
  dom::NodeId first = dom::kNoNode, last = dom::kNoNode;
  for (dom::NodeId n = 0; n < v.nodes.node_count(); ++n) {
    if (dom::node_tag_name(v, n) != tag) continue;
    if (first == dom::kNoNode) first = n;
    last = n;
  }
  ASSERT_NE(first, last);
  size_t at = static_cast<size_t>(v.nodes.bytes() - b.bytes.data()) + size_t{last} * dom::kNarrowRecordSize +
              dom::detail::kNarrowLink[1];
  store_u16(b.bytes.data() + at, static_cast<uint16_t>(first));
}

// Hostile documents that pass every check on open: one whose frame holds
// 64 MiB of zeros after its one byte of text, one whose long sibling list
// has a link back that disagrees with the links forward. The sweeps that
// read that text or count positions on that list end with an internal error
// before decoding the frame or counting the list afresh for each node; the
// others answer.
TEST(RunSweep, HostileDocumentsEndTheirQueriesWithAnInternalError) {
  std::string list = "<div>";
  for (int i = 0; i < 3000; ++i) list += "<i></i>";
  TestDoc frames("frames", "<p>x</p>");
  frames.unreferenced_text = 64u << 20;
  BuiltArchive b = archive::fixture::build_archive({{"list", list + "</div>"}, frames}, archive::fixture::bundles_of(1));
  ASSERT_NO_FATAL_FAILURE(skip_back_over_siblings(b, 0, "i"));
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector p = compile("p");
  css::OwnedSelector positions = compile(":nth-last-child(2)");
  // A dead worker's reason goes to the standard error stream.
  auto dies_of = [](const std::function<Status()>& sweep, std::string_view reason) {
    ::testing::internal::CaptureStderr();
    Status st = sweep();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(st.code(), Code::kInternal) << st.message();
    EXPECT_NE(said.find(reason), std::string::npos) << said;
  };
  for (unsigned workers : kWorkerCounts) {
    SCOPED_TRACE(workers);
    dies_of([&] { return sweep_scan_text(a, p.list(), {workers}).status(); }, "corrupt string frame");
    dies_of([&] { return sweep_scan_count(a, positions.list(), std::nullopt, {workers}).status(); },
            "sibling links that disagree");
    Result<uint64_t> count = sweep_scan_count(a, p.list(), std::nullopt, {workers});
    ASSERT_TRUE(count.ok()) << count.status().message();
    EXPECT_EQ(*count, 1u);
  }
}

TEST(DocumentQueries, OnlyTextQueriesDecodeFrames) {
  BuiltArchive b = numbered_archive(3);
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector s = compile("p");
  Result<ArchiveDocument> doc = archive::open_document(a, 1);
  ASSERT_TRUE(doc.ok());
  EXPECT_TRUE(document_has_match(*doc, s.list()));
  EXPECT_EQ(document_match_count(*doc, s.list(), std::nullopt), 1u);
  EXPECT_EQ(document_match_count(*doc, s.list(), "CLASS"), 1u);
  Result<PackedStrings> classes = document_match_attrs(*doc, s.list(), "class", false, nullptr);
  ASSERT_TRUE(classes.ok());
  EXPECT_EQ(unpacked_values(*classes), (std::vector<std::optional<std::string>>{"c1"}));
  EXPECT_EQ(doc->frames_decoded(), 0u);
  Result<PackedStrings> texts = document_match_texts(*doc, s.list(), nullptr);
  ASSERT_TRUE(texts.ok());
  EXPECT_EQ(unpacked_texts(*texts), (std::vector<std::string>{"text 1"}));
  EXPECT_EQ(doc->frames_decoded(), 1u);
}

}  // namespace
}  // namespace sorvane::sweep
