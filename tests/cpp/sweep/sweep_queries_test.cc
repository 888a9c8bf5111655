// The whole-archive queries over an archive of the corpus pages: for a table
// of selectors, every sweep answers as the same query run document by
// document, on each archived document opened alone and on each page parsed,
// in archive order, whatever the number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/buffered_builder.h"
#include "archive/mapped_archive.h"
#include "archive_fixture.h"
#include "corpus_pages.h"
#include "css/owned.h"
#include "css/select.h"
#include "dom/dom_view.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "dom/parse.h"
#include "reader_fixture.h"
#include "sweep/scan_table_rows.h"
#include "sweep/sweep_queries.h"
#include "sweep_test_support.h"

namespace sorvane::sweep {
namespace {

using archive::ArchiveDocument;
using archive::ArchiveRef;
using OptionalStrings = std::vector<std::optional<std::string>>;
using namespace sweep_testing;

// Each entry becomes one instance of the corpus test below, and the instantiation's name function
// turns `name` into the instance's name, so names must be unique and hold only the characters
// gtest allows in a test name.
struct SelectorCase {
  const char* name;  // the test's name
  const char* css;
};

// Each selector is run through every sweep and compared with the per-document reference.
// "TextPredicate" makes matching itself read text, so frames are decoded even for queries that
// export none. "MatchesNothing" checks the empty case.
const SelectorCase kSelectors[] = {
    {"Type", "a"},
    {"OtherType", "p"},
    {"Class", ".active"},
    {"AttributePresent", "[id]"},
    {"AttributePrefix", "a[href^='https']"},
    {"AttributeSuffix", "a[href$='.html']"},
    {"AttributeSubstringAnyCase", "a[href*='wiki' i]"},
    {"AttributeWord", "[class~='nav']"},
    {"AttributeDashMatch", "[lang|='en']"},
    {"AttributeEquals", "meta[name='description']"},
    {"Child", "div > p"},
    {"Descendants", "ul li a"},
    {"SiblingsInAList", "h1 + p, h2 ~ p"},
    {"Has", "div:has(> a)"},
    {"NthChild", "li:nth-child(2n+1)"},
    {"NthOfType", "tr:nth-of-type(even)"},
    {"Not", "p:not(.x)"},
    {"TextPredicate", "title[text*='the']"},  // reads text while matching
    {"SameElementTwice", "p, p"},
    {"MatchesNothing", "nosuchtag-anywhere"},
};

// One document's answers, computed with the select collectors directly.
struct DocAnswers {
  // The archive key of the document, which the sweeps return beside each kept answer.
  std::string key;
  // True when select_first finds any element from the root, node 0; this decides whether
  // sweep_matching lists the key.
  bool matches = false;
  uint64_t count = 0;
  // Matches counted by count_matches given the attribute name "href"; compared with
  // sweep_scan_count given "HREF".
  uint64_t href_count = 0;
  uint64_t class_count = 0;
  std::vector<std::string> texts;
  OptionalStrings hrefs;
  // The same collector with its flag true, the form the sweeps are checked against when `skip` is
  // true.
  OptionalStrings hrefs_present;
  // scan_table with text and the columns href, class, Title: per match.
  std::vector<std::string> row_texts;
  // Indexed first by column of kTableColumns and then by match, in select_all order; nullopt where
  // the element lacks the attribute.
  std::vector<OptionalStrings> row_attrs;  // per column
};

// The mixed case "Title" checks that table columns find attributes whatever their case. The other
// test finds TITLE=t through the column "title".
const char* const kTableColumns[] = {"href", "class", "Title"};

// Computes every answer of one document from one view and one selector list, always starting at
// node 0. Each collector gets a SelectIter of its own, so no collection starts where another
// stopped.
DocAnswers answer(std::string key, const dom::DomView& view, const css::SelectorList& list) {
  DocAnswers a;
  a.key = std::move(key);
  a.matches = css::select_first(list, view, 0) != dom::kNoNode;
  a.count = css::count_matches(list, view, 0);
  a.href_count = css::count_matches(list, view, 0, "href");
  a.class_count = css::count_matches(list, view, 0, "class");
  {
    css::SelectIter it(list, view, 0);
    a.texts = css::collect_select_text(it);
  }
  {
    css::SelectIter it(list, view, 0);
    a.hrefs = css::collect_select_attr(it, "href", false);
  }
  {
    css::SelectIter it(list, view, 0);
    a.hrefs_present = css::collect_select_attr(it, "href", true);
  }
  // One vector per column is made first, so the loop below can push one value per match into each
  // column.
  a.row_attrs.resize(std::size(kTableColumns));
  // Rows follow select_all order. A row's text is element_text and its column values come from
  // element_get_attr, the same sources the table sweep must agree with.
  for (dom::NodeId n : css::select_all(list, view, 0)) {
    a.row_texts.push_back(dom::element_text(view, n));
    for (size_t c = 0; c < std::size(kTableColumns); ++c) {
      a.row_attrs[c].push_back(dom::element_get_attr(view, n, kTableColumns[c]));
    }
  }
  return a;
}

// The rows of one document, unpacked into one string per row.
std::vector<std::string> split_rows(std::string_view bytes, const std::vector<uint64_t>& ends) {
  std::vector<std::string> out;
  uint64_t start = 0;
  for (uint64_t end : ends) {
    out.emplace_back(bytes.substr(start, end - start));
    start = end;
  }
  return out;
}

archive::fixture::BuiltArchive small_archive(const std::vector<archive::fixture::TestDoc>& docs) {
  return archive::fixture::build_archive(docs, archive::fixture::bundles_of(2));
}

// The document with no match yields no table row. The other's rows come back with its archive
// index, text per match, and per column both the values and a validity byte.
TEST(ScanTableRows, ValuesValidityAndTextPerMatch) {
  archive::fixture::BuiltArchive b = small_archive({
      {"none", "<div>no links</div>", std::nullopt},
      {"links",
       "<a href='' class='x  y'>one</a><a TITLE=t>two <b>bold</b></a><a class=''>three</a>",
       std::nullopt},
  });
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector s = compile("a");
  std::vector<AttrColumn> columns = attr_columns_from_names(std::vector<std::string>{"HREF", "Class", "title"});
  for (unsigned p : kWorkerCounts) {
    Result<std::vector<ScanTableSweepRow>> table = sweep_scan_table(a, s.list(), true, columns, {p});
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table->size(), 1u);  // the document without a match has no rows
    const ScanTableSweepRow& row = (*table)[0];
    EXPECT_EQ(row.key, "links");
    EXPECT_EQ(row.payload.doc_index, 1u);
    EXPECT_EQ(row.payload.row_count, 3u);
    // The worker checked its rows as UTF-8, so the batching need not.
    ASSERT_TRUE(row.payload.checked.has_value());
    EXPECT_EQ(row.payload.checked->verdict, RowBytes::kValid);
    ASSERT_TRUE(row.payload.text.has_value());
    EXPECT_EQ(split_rows(row.payload.text->bytes, row.payload.text->ends),
              (std::vector<std::string>{"one", "two bold", "three"}));
    // An empty value is present and valid; an element without class names
    // (class='' included) has a null class.
    const AttrPart& href = row.payload.attrs[0];
    // Values alone cannot tell an empty attribute from a missing one: href='' and no href both
    // store "". Only the validity bytes {1, 0, 0} separate them.
    EXPECT_EQ(split_rows(href.values, href.ends), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(href.validity, (std::vector<uint8_t>{1, 0, 0}));
    const AttrPart& cls = row.payload.attrs[1];
    // 'x  y' comes back as "x y", so the class column holds the class names joined by single
    // spaces, and class='' counts as missing.
    EXPECT_EQ(split_rows(cls.values, cls.ends), (std::vector<std::string>{"x y", "", ""}));
    EXPECT_EQ(cls.validity, (std::vector<uint8_t>{1, 0, 0}));
    const AttrPart& title = row.payload.attrs[2];
    EXPECT_EQ(split_rows(title.values, title.ends), (std::vector<std::string>{"", "t", ""}));
    EXPECT_EQ(title.validity, (std::vector<uint8_t>{0, 1, 0}));
  }
}

// A page's recurring link is one stored string: later matches are kept as
// repeats of the first, also across missing values and other links.
TEST(SweepQueries, RecurringValuesOfADocumentAreRepeatsOfTheFirst) {
  // The second document repeats "/a" to check that repeats are tracked within one document only.
  archive::fixture::BuiltArchive b = small_archive({
      {"nav", "<a href=/a>1</a><a>2</a><a href=/b>3</a><a href=/a>4</a><a href=/b>5</a><a href=/a>6</a>",
       std::nullopt},
      {"other", "<a href=/a>again</a>", std::nullopt},
  });
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector s = compile("a");
  for (unsigned p : kWorkerCounts) {
    Result<std::vector<KeyedValues>> rows = sweep_scan_attr(a, s.list(), "href", false, {p});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    const PackedStrings& nav = (*rows)[0].payload;
    const std::optional<std::string_view> want[] = {"/a", std::nullopt, "/b", "/a", "/b", "/a"};
    // Each repeat points at the first equal value, not the latest. Index 3 "/a" gives 0. Index 4
    // "/b" gives 2. Index 5 "/a" gives 0 again, not 3. The missing value at 1 and the other link
    // in between do not break the chain.
    const std::optional<size_t> repeats[] = {std::nullopt, std::nullopt, std::nullopt, 0, 2, 0};
    ASSERT_EQ(nav.size(), 6u);
    for (size_t i = 0; i < nav.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(nav.value(i), want[i]);
      EXPECT_EQ(nav.repeat_of(i), repeats[i]);
    }
    const PackedStrings& other = (*rows)[1].payload;
    ASSERT_EQ(other.size(), 1u);
    // The same "/a" in another document starts afresh: no repeat.
    EXPECT_EQ(other.repeat_of(0), std::nullopt);
    EXPECT_EQ(other.view(0), "/a");
  }
}

// Bytes that are not UTF-8 never leave a sweep: the value is corrupt data.
TEST(SweepQueries, InvalidUtf8InAStoredValueIsCorruptData) {
  archive::fixture::BuiltArchive b = small_archive({
      {"good", "<a href='/fine'>ok</a>", std::nullopt},
      {"bad", "<a href='/ZZvalueZZ'>ok</a>", std::nullopt},
  });
  // The value lives in the document's record, uncompressed.
  std::string_view marker = "ZZvalueZZ";
  // The search covers only the record of document 1, so only "bad" is damaged. The assertion stops
  // the test if the marker is not stored there.
  auto at = std::search(b.bytes.begin() + static_cast<ptrdiff_t>(b.records[1].offset),
                        b.bytes.begin() + static_cast<ptrdiff_t>(b.records[1].offset + b.records[1].length),
                        marker.begin(), marker.end());
  ASSERT_NE(at, b.bytes.begin() + static_cast<ptrdiff_t>(b.records[1].offset + b.records[1].length));
  *at = 0xC3;  // a lead byte followed by an ASCII letter
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector s = compile("a");
  for (unsigned p : kWorkerCounts) {
    Result<std::vector<KeyedValues>> values = sweep_scan_attr(a, s.list(), "href", false, {p});
    ASSERT_FALSE(values.ok());
    // The message names both the attribute and the key of the document, so a failing archive can
    // be traced to its value.
    EXPECT_EQ(values.status().code(), Code::kCorrupt);
    EXPECT_EQ(values.status().message(),
              "corrupt document data: the attribute \"href\" of document \"bad\" is not valid UTF-8");
    // Queries that export no value still answer.
    Result<std::vector<std::string>> keys = sweep_matching(a, s.list(), {p});
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(*keys, (std::vector<std::string>{"good", "bad"}));
    Result<uint64_t> count = sweep_scan_count(a, s.list(), "href", {p});
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, 2u);
  }
}

TEST(SweepQueries, InvalidUtf8InStoredTextIsCorruptData) {
  archive::fixture::BuiltArchive b = small_archive({
      {"good", "<p>fine</p>", std::nullopt},
      {"bad", "<p>ZZtextZZ</p>", std::nullopt},
  });
  // A frame this short is stored by zstd as it is, so its bytes can be found.
  std::string_view marker = "ZZtextZZ";
  // Both documents' text is looked for in block 0. The assertion below fails the test if the
  // marker is not found there.
  auto begin = b.bytes.begin() + static_cast<ptrdiff_t>(b.blocks[0].offset);
  auto end = begin + static_cast<ptrdiff_t>(b.blocks[0].length);
  auto at = std::search(begin, end, marker.begin(), marker.end());
  ASSERT_NE(at, end);
  *at = 0xFF;
  ArchiveRef a = open_bytes(b.bytes);
  ASSERT_NE(a, nullptr);
  css::OwnedSelector s = compile("p");
  for (unsigned p : kWorkerCounts) {
    Result<std::vector<KeyedTexts>> texts = sweep_scan_text(a, s.list(), {p});
    ASSERT_FALSE(texts.ok());
    EXPECT_EQ(texts.status().code(), Code::kCorrupt);
    EXPECT_EQ(texts.status().message(), "corrupt document data: the text of document \"bad\" is not valid UTF-8");
  }
}

// Tests of this program may run at once (ctest -j), also from several build
// folders, so each archive file gets a name of its own.
std::string unique_file_part() {
  // Parameterized tests have '/' in their suite and test names, which would split a file path.
  // Hence the loop below. A random number separates runs of the same test from several build
  // folders.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name + "_" + std::to_string(std::random_device{}());
}

// SetUp parses each corpus page twice. One copy goes into the archive builder and one is kept for
// the fresh-parse reference. The archive is written to a temporary file and opened mapped. Pages
// that fail to parse go to neither, so index i of names_ and parsed_ is document i of the archive.
class SweepCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = test_corpus::html_pages();
    // GTEST_SKIP in SetUp skips the test body too, so a missing corpus skips the tests instead of
    // failing them.
    if (pages_.empty()) GTEST_SKIP() << "corpus missing: " << SORVANE_CORPUS_DIR;
    archive::BufferedBuilder builder;
    for (const test_corpus::Page& page : pages_) {
      Result<dom::DomDocument> doc = dom::parse_document(page.html);
      if (!doc.ok()) continue;  // over capacity: not stored
      // A second parse, since the first DomDocument is moved into the builder.
      Result<dom::DomDocument> kept = dom::parse_document(page.html);
      archive::builder_add(builder, page.name, std::move(doc).value());
      names_.push_back(page.name);
      parsed_.push_back(std::make_unique<dom::DomDocument>(std::move(kept).value()));
    }
    path_ = ::testing::TempDir() + "sorvane_sweep_corpus_" + unique_file_part() + ".sorvane";
    Status written = archive::write_new_archive(std::move(builder), path_);
    ASSERT_TRUE(written.ok()) << written.message();
    Result<ArchiveRef> opened = archive::open_mapped_archive(path_);
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    archive_ = *opened;
    // This equality is what lets reference() pair archive document i with names_[i] and
    // parsed_[i].
    ASSERT_EQ(archive_->doc_count(), parsed_.size());
  }
  void TearDown() override {
    // The mapped archive is released before its file is removed.
    archive_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
  }

  // The answers of each document opened alone, after checking that its
  // parsed page answers the same.
  std::vector<DocAnswers> reference(const css::SelectorList& list) {
    std::vector<DocAnswers> out;
    for (uint64_t i = 0; i < archive_->doc_count(); ++i) {
      Result<ArchiveDocument> doc = archive::open_document(archive_, i);
      EXPECT_TRUE(doc.ok());
      if (!doc.ok()) return out;
      EXPECT_EQ(archive::document_key(*doc), names_[i]);
      DocAnswers archived =
          answer(std::string(archive::document_key(*doc)), archive::document_dom_view_framed(*doc), list);
      // Only count, texts, hrefs and row_attrs are compared between archived and freshly parsed
      // forms. The other answers are checked only against the sweeps.
      DocAnswers fresh = answer(names_[i], dom::dom_view_from_document(*parsed_[i]), list);
      EXPECT_EQ(archived.count, fresh.count) << archived.key;
      EXPECT_EQ(archived.texts, fresh.texts) << archived.key;
      EXPECT_EQ(archived.hrefs, fresh.hrefs) << archived.key;
      EXPECT_EQ(archived.row_attrs, fresh.row_attrs) << archived.key;
      out.push_back(std::move(archived));
    }
    return out;
  }

  std::vector<test_corpus::Page> pages_;
  std::vector<std::string> names_;
  // Each stored page parsed again, kept where it is for its views.
  std::vector<std::unique_ptr<dom::DomDocument>> parsed_;
  std::string path_;
  ArchiveRef archive_;
};

class SweepCorpusSelector : public SweepCorpus, public ::testing::WithParamInterface<SelectorCase> {};

// Expected sweep results are built from the reference the way a sweep keeps rows. Keys come from
// matching documents, list entries from documents whose list is not empty, and counts are summed
// over all documents. Everything is in archive order and must hold for each worker count.
TEST_P(SweepCorpusSelector, EverySweepAnswersAsEachDocumentAlone) {
  const char* css_text = GetParam().css;
  {
    SCOPED_TRACE(css_text);
    Result<css::OwnedSelector> compiled = css::compile_owned_selector(css_text);
    ASSERT_TRUE(compiled.ok()) << compiled.status().message();
    const css::SelectorList& list = compiled->list();
    std::vector<DocAnswers> ref = reference(list);

    std::vector<std::string> want_keys;
    std::vector<SweepEntry<std::vector<std::string>>> want_texts;
    std::vector<SweepEntry<OptionalStrings>> want_hrefs, want_present;
    uint64_t want_count = 0, want_href_count = 0, want_class_count = 0;
    for (const DocAnswers& d : ref) {
      if (d.matches) want_keys.push_back(d.key);
      // A document whose collection is empty is left out of the expected entries, as the sweeps
      // drop documents that return nothing.
      if (!d.texts.empty()) want_texts.push_back({d.key, d.texts});
      if (!d.hrefs.empty()) want_hrefs.push_back({d.key, d.hrefs});
      if (!d.hrefs_present.empty()) want_present.push_back({d.key, d.hrefs_present});
      want_count += d.count;
      want_href_count += d.href_count;
      want_class_count += d.class_count;
    }
    // The table is not trivially empty, and its empty case is.
    if (std::string_view(css_text) == "a") {
      EXPECT_GT(want_count, 1000u);
    }
    if (std::string_view(css_text) == "nosuchtag-anywhere") {
      EXPECT_TRUE(want_keys.empty());
    }

    std::vector<AttrColumn> columns = attr_columns_from_names(
        std::vector<std::string>(std::begin(kTableColumns), std::end(kTableColumns)));
    for (unsigned p : kWorkerCounts) {
      SCOPED_TRACE("workers " + std::to_string(p));
      SweepOptions options{p};

      Result<std::vector<std::string>> keys = sweep_matching(archive_, list, options);
      ASSERT_TRUE(keys.ok()) << keys.status().message();
      EXPECT_EQ(*keys, want_keys);

      Result<std::vector<KeyedTexts>> texts = sweep_scan_text(archive_, list, options);
      ASSERT_TRUE(texts.ok()) << texts.status().message();
      ASSERT_EQ(texts->size(), want_texts.size());
      for (size_t r = 0; r < texts->size(); ++r) {
        EXPECT_EQ((*texts)[r].key, want_texts[r].key);
        EXPECT_EQ(unpacked_texts((*texts)[r].payload), want_texts[r].payload);
      }

      // `skip` false compares with the collector run with false, `skip` true with the one run with
      // true.
      for (bool skip : {false, true}) {
        const std::vector<SweepEntry<OptionalStrings>>& want = skip ? want_present : want_hrefs;
        Result<std::vector<KeyedValues>> values = sweep_scan_attr(archive_, list, "href", skip, options);
        ASSERT_TRUE(values.ok()) << values.status().message();
        ASSERT_EQ(values->size(), want.size());
        for (size_t r = 0; r < values->size(); ++r) {
          EXPECT_EQ((*values)[r].key, want[r].key);
          EXPECT_EQ(unpacked_values((*values)[r].payload), want[r].payload);
        }
      }

      Result<uint64_t> count = sweep_scan_count(archive_, list, std::nullopt, options);
      ASSERT_TRUE(count.ok());
      EXPECT_EQ(*count, want_count);
      // "HREF" and "Class" differ in case from the names used for the reference, so the counts
      // also check case-insensitive attribute names.
      Result<uint64_t> href_count = sweep_scan_count(archive_, list, "HREF", options);
      ASSERT_TRUE(href_count.ok());
      EXPECT_EQ(*href_count, want_href_count);
      Result<uint64_t> class_count = sweep_scan_count(archive_, list, "Class", options);
      ASSERT_TRUE(class_count.ok());
      EXPECT_EQ(*class_count, want_class_count);

      Result<std::vector<ScanTableSweepRow>> table = sweep_scan_table(archive_, list, true, columns, options);
      ASSERT_TRUE(table.ok()) << table.status().message();
      // `t` walks the table while `i` walks all documents. Documents with zero matches have no
      // table row. The final check that `t` reached the table's end rules out extra rows.
      size_t t = 0;
      for (size_t i = 0; i < ref.size(); ++i) {
        if (ref[i].count == 0) continue;
        ASSERT_LT(t, table->size());
        const ScanTableSweepRow& row = (*table)[t++];
        EXPECT_EQ(row.key, ref[i].key);
        EXPECT_EQ(row.payload.doc_index, i);
        EXPECT_EQ(row.payload.row_count, ref[i].count);
        ASSERT_TRUE(row.payload.text.has_value());
        EXPECT_EQ(split_rows(row.payload.text->bytes, row.payload.text->ends), ref[i].row_texts);
        ASSERT_EQ(row.payload.attrs.size(), std::size(kTableColumns));
        for (size_t c = 0; c < std::size(kTableColumns); ++c) {
          const AttrPart& part = row.payload.attrs[c];
          std::vector<std::string> values = split_rows(part.values, part.ends);
          ASSERT_EQ(values.size(), ref[i].row_attrs[c].size());
          ASSERT_EQ(part.validity.size(), values.size());
          for (size_t m = 0; m < values.size(); ++m) {
            const std::optional<std::string>& want = ref[i].row_attrs[c][m];
            // The validity byte is 1 exactly where the reference found the attribute, and a
            // missing value is stored as "".
            EXPECT_EQ(part.validity[m], want ? 1 : 0);
            EXPECT_EQ(values[m], want.value_or(""));
          }
        }
      }
      EXPECT_EQ(t, table->size());
    }
  }
}

// The name function makes each instance's name the case's `name`, such as "Type".
INSTANTIATE_TEST_SUITE_P(Selectors, SweepCorpusSelector, ::testing::ValuesIn(kSelectors),
                         [](const ::testing::TestParamInfo<SelectorCase>& info) { return info.param.name; });

// The table's rows without text or columns: a count per document, nothing else.
TEST_F(SweepCorpus, ScanTableRowsWithoutTextOrColumns) {
  Result<css::OwnedSelector> compiled = css::compile_owned_selector("a[href]");
  ASSERT_TRUE(compiled.ok());
  Result<std::vector<ScanTableSweepRow>> table = sweep_scan_table(archive_, compiled->list(), false, {}, {3});
  ASSERT_TRUE(table.ok());
  Result<uint64_t> count = sweep_scan_count(archive_, compiled->list(), std::nullopt, {3});
  ASSERT_TRUE(count.ok());
  uint64_t rows = 0;
  for (const ScanTableSweepRow& row : *table) {
    EXPECT_FALSE(row.payload.text.has_value());
    EXPECT_TRUE(row.payload.attrs.empty());
    EXPECT_GT(row.payload.row_count, 0u);
    rows += row.payload.row_count;
  }
  EXPECT_EQ(rows, *count);
  std::vector<ScanTableDoc> docs = scan_table_docs(*table);
  ASSERT_EQ(docs.size(), table->size());
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(docs[i].key, (*table)[i].key);
    // scan_table_docs points at the payloads inside the table rather than copying them, so the
    // table must outlive the docs.
    EXPECT_EQ(docs[i].rows, &(*table)[i].payload);
  }
}

}  // namespace
}  // namespace sorvane::sweep
