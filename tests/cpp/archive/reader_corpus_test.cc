// Every page of the web corpus written by the archive builder with a row of
// metadata, reopened through the reader and compared with its parse: every
// node, name, attribute, class and text byte, the HTML both ways, every
// element's text, the metadata row, and lookup by key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/buffered_builder.h"
#include "archive/mapped_archive.h"
#include "archive/meta.h"
#include "archive_fixture.h"
#include "corpus_pages.h"
#include "dom/element_text.h"
#include "dom/html_writer.h"
#include "reader_fixture.h"

namespace sorvane::archive {
namespace {

// Keys that test the lookup's order: inline and out of line around 16
// bytes, non-ASCII, and keys whose byte order and grapheme order disagree.
const std::vector<std::string> kSpecialKeys = {
    "0123456789abcdef",                           // 16 bytes, inline
    "0123456789abcdefg",                          // 17 bytes, out of line
    "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87",           // Cyrillic, 8 bytes
    "e\xCC\x81",                                  // one grapheme, 3 bytes
    "ee",                                         // two graphemes, 2 bytes
    "\xC3\xA9",                                   // one grapheme, 2 bytes
    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",  // one grapheme (ZWJ), 11 bytes
    "",                                           // the empty key
};

std::string key_of(size_t i, const std::string& name) { return i < kSpecialKeys.size() ? kSpecialKeys[i] : name; }

MetaRow row_of(size_t i, const std::string& name) {
  if (i % 7 == 3) return null_meta_row(4);
  MetaRow row(4);
  if (i % 5 != 1) row[0] = MetaValue(std::string_view(name));
  if (i % 5 != 2) row[1] = MetaValue(static_cast<int64_t>(i) * 1'000'003 - 50'000'000);
  if (i % 5 != 3) row[2] = MetaValue(static_cast<double>(i) / 8.0 - 3.0);
  if (i % 5 != 4) row[3] = MetaValue(i % 2 == 0);
  return row;
}

MetaRow stored_row(const MappedArchive& a, uint64_t doc) {
  MetaRow row;
  const MetaTableView& table = *a.meta_table();
  for (uint64_t j = 0; j < table.column_count(); ++j) row.push_back(meta_cell(table.column(j), doc));
  return row;
}

TEST(ReaderCorpus, EveryPageReadsBackAsParsed) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << SORVANE_CORPUS_DIR;
  BufferedBuilder builder;
  ASSERT_TRUE(set_meta_schema(builder, fixture::four_type_schema()).ok());
  for (size_t i = 0; i < pages.size(); ++i) {
    Status added = builder_add_with_meta(builder, key_of(i, pages[i].name), fixture::parse_or_die(pages[i].html),
                                         row_of(i, pages[i].name));
    ASSERT_TRUE(added.ok()) << added.message();
  }
  std::string path = ::testing::TempDir() + "sorvane_reader_corpus.sorvane";
  Status written = write_new_archive(std::move(builder), path);
  ASSERT_TRUE(written.ok()) << written.message();
  Result<ArchiveRef> opened = open_mapped_archive(path);
  std::remove(path.c_str());  // the map keeps the bytes
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  const MappedArchive& a = **opened;
  ASSERT_EQ(a.doc_count(), pages.size());
  ASSERT_TRUE(a.has_metadata());
  EXPECT_EQ(*a.meta_schema(), fixture::four_type_schema());

  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].name);
    std::string key = key_of(i, pages[i].name);
    Result<ArchiveDocument> doc = open_document(*opened, i);
    ASSERT_TRUE(doc.ok()) << doc.status().message();
    EXPECT_EQ(document_key(*doc), key);
    EXPECT_EQ(find_key(a, key), std::optional<uint32_t>(static_cast<uint32_t>(i)));
    EXPECT_EQ(stored_row(a, i), row_of(i, pages[i].name));

    dom::DomDocument parsed = fixture::parse_or_die(pages[i].html);
    dom::DomView p = dom::dom_view_from_document(parsed);
    dom::DomView framed = document_dom_view_framed(*doc);
    fixture::expect_same_document(framed, parsed);
    if (HasFatalFailure()) return;
    dom::DomView whole = document_dom_view_with_text(*doc);
    EXPECT_EQ(whole.text.to_contiguous(), parsed.text);
    EXPECT_EQ(dom::to_html(whole, false, 0), dom::to_html(p, false, 0));
    EXPECT_EQ(dom::to_html(framed, true, 0), dom::to_html(p, true, 0));
    for (dom::NodeId n = 0; n < p.nodes.node_count(); ++n) {
      if (p.nodes.is_text_or_comment(n)) continue;
      ASSERT_EQ(dom::element_text(framed, n), dom::element_text(p, n)) << "node " << n;
    }
  }
  std::vector<std::string> keys = archived_keys_to_strings(a);
  ASSERT_EQ(keys.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(keys[i], key_of(i, pages[i].name));
  for (const char* absent : {"0123456789abcde", "0123456789abcdefgh", "e", "\xCC\x81", "eee", "no such page"}) {
    EXPECT_FALSE(find_key(a, absent).has_value()) << absent;
  }
}

}  // namespace
}  // namespace sorvane::archive
