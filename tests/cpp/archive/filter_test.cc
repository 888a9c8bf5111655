// Filter: compilation, the key pre-check, and the scan over an archive in
// archive order, against the same decision taken document by document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/filter.h"
#include "archive/format.h"
#include "common/invariant.h"
#include "common/le_bytes.h"
#include "reader_fixture.h"

namespace sorvane::archive {
namespace {

using fixture::TestDoc;
using Strings = std::vector<std::string>;

// Hands the status message to invariant_failed, so a test filter that fails to compile cannot
// quietly stand in as a Result that is never looked at.
Filter compile_or_die(Strings include_css, Strings include_keys, Strings exclude_css, Strings exclude_keys) {
  Result<Filter> f = compile_filter(std::move(include_css), std::move(include_keys), std::move(exclude_css),
                                    std::move(exclude_keys));
  if (!f.ok()) invariant_failed(std::string(f.status().message()));
  return std::move(f).value();
}

// Five documents with overlapping content. d0 and d3 hold a div of class a, d1 holds a div without
// a class, d2 and d3 hold a p, d3's p contains "w", and d4 holds only ul/li. With two documents
// per bundle they fall into three bundles holding 2, 2 and 1 documents.
std::vector<TestDoc> pages() {
  return {{"d0", "<div class=a><p>x</p></div>"},
          {"d1", "<div><span>y</span></div>"},
          {"d2", "<p id=only>z</p>"},
          {"d3", "<section><div class=a></div><p class=b>long text w</p></section>"},
          {"d4", "<ul><li>q</li></ul>"}};
}

ArchiveRef open_pages(const fixture::BuiltArchive& built) {
  Result<ArchiveRef> a = open_archive_from_bytes(built.bytes);
  if (!a.ok()) invariant_failed(std::string(a.status().message()));
  return *a;
}

// The decision taken one opened document at a time.
Strings expected_keys(const ArchiveRef& archive, const Filter& filter) {
  // The reference decision. kKeep accepts on the key alone. kNeedsBody accepts only if
  // filter_passes_document matches the framed DOM. kDrop, or a body that fails, leaves the key
  // out. Keys are collected in archive order, the same order the scan reports.
  Strings kept;
  for (uint64_t i = 0; i < archive->doc_count(); ++i) {
    ArchiveDocument doc = open_document(archive, i).value();
    std::string_view key = document_key(doc);
    KeyDecision d = filter_key_precheck(filter, key);
    if (d == KeyDecision::kKeep || (d == KeyDecision::kNeedsBody &&
                                    filter_passes_document(filter, key, document_dom_view_framed(doc)))) {
      kept.emplace_back(key);
    }
  }
  return kept;
}

Strings scan(const ArchiveRef& archive, const Filter& filter) {
  // The keys are copied into owned strings so the result compares directly with expected_keys.
  std::vector<std::string_view> keys = scan_matching_keys(*archive, filter);
  return Strings(keys.begin(), keys.end());
}

TEST(Filter, CompileErrorsNameTheFirstFailingText) {
  // Both the include text "a >" and the exclude text "div[" are invalid, and the message names "a
  // >". In the second call the empty exclude text comes before "div[" and is the one named.
  Result<Filter> f = compile_filter({"p", "a >"}, {}, {"div["}, {});
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.status().code(), Code::kInvalid);
  EXPECT_TRUE(f.status().message().starts_with("Failed to parse css selector 'a >' : ")) << f.status().message();
  f = compile_filter({"p"}, {}, {"", "div["}, {});
  ASSERT_FALSE(f.ok());
  EXPECT_TRUE(f.status().message().starts_with("Failed to parse css selector '' : ")) << f.status().message();
}

TEST(Filter, KeyPrecheck) {
  struct Case {
    Filter filter;
    std::string key;
    KeyDecision expected;
  };
  // Repeated include keys are harmless. A key outside the include list is dropped. An exclude key
  // wins over the same include key. Key matching is case-sensitive, so "A" survives an exclude of
  // "a". Any include selector forces the body to be read. The row with include key "a" and exclude
  // selector "p" pins kNeedsBody rather than kDrop for key "b".
  const Case cases[] = {
      {compile_or_die({}, {}, {}, {}), "a", KeyDecision::kKeep},
      {compile_or_die({}, {"a", "a"}, {}, {}), "a", KeyDecision::kKeep},
      {compile_or_die({}, {"a"}, {}, {}), "b", KeyDecision::kDrop},
      {compile_or_die({}, {"a"}, {}, {"a"}), "a", KeyDecision::kDrop},
      {compile_or_die({}, {}, {}, {"a"}), "a", KeyDecision::kDrop},
      {compile_or_die({}, {}, {}, {"a"}), "A", KeyDecision::kKeep},
      {compile_or_die({}, {"a"}, {"p"}, {}), "b", KeyDecision::kNeedsBody},
      {compile_or_die({"p"}, {}, {}, {}), "a", KeyDecision::kNeedsBody},
  };
  for (const Case& c : cases) EXPECT_EQ(filter_key_precheck(c.filter, c.key), c.expected) << c.key;
}

TEST(Filter, ScanAgreesWithDocumentByDocumentDecisions) {
  fixture::BuildOptions options;
  options.docs_per_bundle = 2;  // three bundles
  ArchiveRef archive = open_pages(fixture::build_archive(pages(), options));
  const std::vector<Strings> css = {{}, {"div"}, {"div", "p"}, {"div, p"}, {"p[text*='w']"}, {"div.a", ":not(li)"}};
  const std::vector<Strings> keys = {{}, {"d0", "d3", "missing"}, {"d3", "d3"}};
  // 6 × 3 × 6 × 3 = 324 filters. Each scan crosses the three bundles and must agree with the
  // one-document-at-a-time decision.
  for (const Strings& ic : css) {
    for (const Strings& ik : keys) {
      for (const Strings& ec : css) {
        for (const Strings& ek : keys) {
          Filter f = compile_or_die(ic, ik, ec, ek);
          EXPECT_EQ(scan(archive, f), expected_keys(archive, f));
        }
      }
    }
  }
  // Separate selectors must all match: only d0 and d3 hold both a div and a p. A comma inside one
  // selector matches either, which adds d1 and d2.
  EXPECT_EQ(scan(archive, compile_or_die({"div", "p"}, {}, {}, {})), (Strings{"d0", "d3"}));
  EXPECT_EQ(scan(archive, compile_or_die({"div, p"}, {}, {}, {})), (Strings{"d0", "d1", "d2", "d3"}));
  // The output follows archive order, not the order the keys were given in.
  EXPECT_EQ(scan(archive, compile_or_die({}, {"d4", "d0"}, {}, {})), (Strings{"d0", "d4"}));
  // Exclusion needs both parts to hit. d0 has a div and is a listed key, so it goes. d2 is listed
  // but has no div, and d1 and d3 have a div but are not listed, so all three stay.
  EXPECT_EQ(scan(archive, compile_or_die({}, {}, {"div"}, {"d0", "d2"})), (Strings{"d1", "d2", "d3", "d4"}));
}

TEST(Filter, KeyRulesNeverOpenABody) {
  fixture::BuildOptions options;
  options.docs_per_bundle = 2;
  fixture::BuiltArchive built = fixture::build_archive(pages(), options);
  // Damage the first bundle's block root and the third document's record root.
  const fixture::BuiltArchive pristine = built;
  // Writes a huge value 16 bytes before the end of bundle 0's block, inside its root.
  store_i64(built.bytes.data() + built.blocks[0].offset + built.blocks[0].length - 16, INT64_MAX / 2);
  // The record root starts kDocumentRecordRootSize bytes before the record's end. Adding the
  // document's offset in the root and the first vector's offset in the document gives the field to
  // break for d2.
  size_t record_vector = built.records[2].offset + built.records[2].length - kDocumentRecordRootSize +
                         kRecordDocumentAt + kArchivedFirstVectorAt;
  store_i64(built.bytes.data() + record_vector, INT64_MAX / 2);
  ArchiveRef archive = open_pages(built);
  // Only keys decide here, so d2 is kept even though its record is damaged, and d4 falls to the
  // exclude key.
  EXPECT_EQ(scan(archive, compile_or_die({}, {"d0", "d2", "d4"}, {}, {"d4"})), (Strings{"d0", "d2"}));
  // The key-only scan never checked bundle 0's block at all.
  EXPECT_FALSE(archive->bundle_checked(0));
  try {
    // An include selector needs d0's body, so the damaged block of bundle 0 is checked and
    // refused.
    scan(archive, compile_or_die({"p"}, {}, {}, {}));
    ADD_FAILURE() << "a damaged block passed";
  } catch (const InvariantError& e) {
    EXPECT_TRUE(std::string_view(e.what()).starts_with("corrupt bundle string block: Validate(")) << e.what();
  }
  // With the block intact the damaged record is reached.
  built.bytes = pristine.bytes;
  store_i64(built.bytes.data() + record_vector, INT64_MAX / 2);
  archive = open_pages(built);
  try {
    scan(archive, compile_or_die({}, {}, {"p"}, {}));
    ADD_FAILURE() << "a damaged record passed";
  } catch (const InvariantError& e) {
    EXPECT_TRUE(std::string_view(e.what()).starts_with("corrupt document blob: Validate(")) << e.what();
  }
  // An exclude key by itself drops d2 without opening the damaged record.
  EXPECT_EQ(scan(archive, compile_or_die({}, {}, {}, {"d2"})), (Strings{"d0", "d1", "d3", "d4"}));
}

TEST(Filter, EmptyArchive) {
  // Zero documents give an empty result for any filter, even the empty one that would keep every
  // key.
  ArchiveRef archive = open_pages(fixture::build_archive({}));
  EXPECT_TRUE(scan(archive, compile_or_die({"p"}, {"a"}, {}, {})).empty());
  EXPECT_TRUE(scan(archive, compile_or_die({}, {}, {}, {})).empty());
}

}  // namespace
}  // namespace sorvane::archive
