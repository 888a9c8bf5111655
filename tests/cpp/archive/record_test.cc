// Document records: compaction, the archived record's layout, and reading a
// stored record back into a view that answers like the parsed document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archived_document.h"
#include "archive/doc_record.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "common/le_bytes.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive_fixture.h"
#include "dom/parse.h"

namespace sorvane::archive {
namespace {

using Bytes = std::vector<uint8_t>;

// Mixes an entity in the title, a style block, multi-valued class attributes, a comment, SVG, 70
// custom elements and a script holding a literal "<", so one round trip exercises many node and
// attribute kinds.
std::string varied_page() {
  std::string html =
      "<!DOCTYPE html><html><head><title>T &amp; t</title><style>p{}</style></head>"
      "<body class=\"main wide\" data-x=\"1\"><p id=a class=\"c1 c2\">one <b title=\"x\">two</b></p>"
      "<!-- a comment --><svg viewBox=\"0 0 1 1\"><path d=\"M0\"/></svg>";
  // More unknown tag names than there are extended-tag slots, so the side map is used.
  for (int i = 0; i < 70; ++i) html += "<x-tag" + std::to_string(i) + " foo=bar>t</x-tag" + std::to_string(i) + ">";
  return html + "<script>if (a < b) {}</script></body></html>";
}

// Stores the page through the fixture's bundle, checks the strings block for exactly one document,
// then opens record 0 and compares its key, grapheme count, content hash and whole view against a
// fresh parse.
TEST(Record, VariedPageRoundTrip) {
  std::string html = varied_page();
  dom::DomDocument parsed = fixture::parse_or_die(html);
  // Guards the premise stated in varied_page: if all 70 tags fit in extended slots, the side-map
  // path would go unexercised.
  ASSERT_FALSE(parsed.ext_tags.side_map.empty());
  fixture::StoredBundle stored = fixture::store_pages({{"a key longer than sixteen bytes", html}});
  BundleStringsView block = check_bundle_block(stored.block, 1).value();
  fixture::OpenedDocument opened = fixture::open_document(stored.records[0], block, 0);
  EXPECT_EQ(opened.record.key(), "a key longer than sixteen bytes");
  // The key is 31 ASCII characters ("a key longer than sixteen bytes"), each one grapheme.
  EXPECT_EQ(opened.record.grapheme_count(), 31);
  // The reference is prepared under an empty key, so this holds only while the content hash
  // ignores the key.
  EXPECT_EQ(opened.record.content_hash(), prepare_document("", fixture::parse_or_die(html)).content_hash);
  fixture::expect_same_document(opened.view(), parsed);
}

// The arrays of a record in field order, each (start, byte length).
std::vector<std::pair<size_t, size_t>> arrays_of(const Bytes& record, size_t document) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < kArchivedVectorCount; ++i) {
    ArrayAt a = checked_array_at(record, document + archived_vector_at(static_cast<ArchivedVector>(i)),
                                 kArchivedVectorLayouts[i].element_size);
    out.emplace_back(a.offset, a.count * kArchivedVectorLayouts[i].element_size);
  }
  return out;
}

// An empty parse still yields one node, the root, so the node array is one narrow node and every
// other array is empty.
TEST(Record, EmptyDocumentLayout) {
  PreparedDocument doc = prepare_document("k", fixture::parse_or_die(""));
  Bytes record = serialize_document(doc).value();
  Result<DocumentRecordView> view = checked_document_record(record);
  ASSERT_TRUE(view.ok());
  size_t document = view->archived_document();
  // Fifteen node bytes, padding to 16, the root.
  EXPECT_EQ(record.size(), 16u + kDocumentRecordRootSize);
  // The first byte of the archived document is the width flag; CompactionThreshold shows 1 for
  // wide.
  EXPECT_EQ(record[document], 0);  // narrow
  std::vector<std::pair<size_t, size_t>> arrays = arrays_of(record, document);
  EXPECT_EQ(arrays[0], (std::pair<size_t, size_t>{0, 15}));
  // Each empty array points where it would have begun: after the last, aligned.
  const size_t expected_start[kArchivedVectorCount] = {0, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
  for (size_t i = 0; i < kArchivedVectorCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(arrays[i].first, expected_start[i]);
    if (i > 0) {
      EXPECT_EQ(arrays[i].second, 0u);
    }
  }
}

// Checks every byte the writer adds without content: seven bytes after the width flag, root bytes
// 18 to 23, every gap between arrays, and the tail before the root.
TEST(Record, PaddingAndReservedBytesAreZero) {
  PreparedDocument doc = prepare_document(std::string(17, 'k'), fixture::parse_or_die(varied_page()));
  doc.document.text.clear();
  Bytes record = serialize_document(doc).value();
  // The root sits at the record's tail, and the archived document lies kRecordDocumentAt bytes
  // into it.
  size_t root = record.size() - kDocumentRecordRootSize;
  size_t document = root + kRecordDocumentAt;
  EXPECT_EQ(std::string(record.begin(), record.begin() + 17), std::string(17, 'k'));
  for (size_t i = 1; i < 8; ++i) EXPECT_EQ(record[document + i], 0) << i;
  for (size_t i = 18; i < 24; ++i) EXPECT_EQ(record[root + i], 0) << i;
  // The 17-byte key fills bytes 0 to 16, so padding can start at 17.
  size_t previous_end = 17;
  for (auto [start, length] : arrays_of(record, document)) {
    for (size_t i = previous_end; i < start; ++i) EXPECT_EQ(record[i], 0) << "gap byte " << i;
    previous_end = start + length;
  }
  for (size_t i = previous_end; i < root; ++i) EXPECT_EQ(record[i], 0) << "gap byte " << i;
  // Side-map entries carry two zero bytes after the identity id.
  std::span<const dom::SideMapEntry> side_map =
      checked_span_at<dom::SideMapEntry>(record, document + archived_vector_at(ArchivedVector::kSideMap));
  ASSERT_FALSE(side_map.empty());
  for (const dom::SideMapEntry& e : side_map) EXPECT_EQ(e.zero, 0);
}

// A document of `nodes` nodes: the root and its element children.
dom::DomDocument document_of(uint32_t nodes) {
  dom::DomDocument doc;
  for (uint32_t i = 1; i < nodes; ++i) doc.nodes.append_child(0, dom::tag::kExtended - 1);
  return doc;
}

// 58,981 nodes stay narrow at 15 bytes each (884,715 bytes); one more makes prepare_document widen
// to 20 bytes each (1,179,640 bytes) and the flag byte becomes 1.
TEST(Record, CompactionThreshold) {
  struct Case {
    uint32_t nodes;
    bool wide;
  } cases[] = {{1, false}, {58'981, false}, {58'982, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    dom::DomDocument parsed = document_of(c.nodes);
    PreparedDocument doc = prepare_document("k", document_of(c.nodes));
    EXPECT_EQ(doc.document.nodes.wide(), c.wide);
    Bytes record = serialize_document(doc).value();
    DocumentRecordView view = checked_document_record(record).value();
    EXPECT_EQ(record[view.archived_document()], c.wide ? 1 : 0);
    dom::DomView archived = dom_view_from_archived(record, view.archived_document(), {});
    EXPECT_EQ(archived.nodes.byte_length(), size_t{c.nodes} * (c.wide ? 20 : 15));
    fixture::expect_same_document(archived, parsed);
  }
}

// Only flag value 1 selects wide nodes; 0, 2 and 255 all read narrow.
TEST(Record, AnyFlagButOneReadsNarrow) {
  PreparedDocument doc = prepare_document("k", fixture::parse_or_die("<p>x</p>"));
  doc.document.text.clear();
  Bytes record = serialize_document(doc).value();
  size_t document = checked_document_record(record)->archived_document();
  for (uint8_t flag : {0, 2, 255}) {
    record[document] = flag;
    EXPECT_FALSE(dom_view_from_archived(record, document, {}).nodes.wide()) << int(flag);
  }
}

// Places the record 16 bytes into a zero-filled file; offset 8 shifts the window so it no longer
// ends at the record's root.
TEST(Record, BlobRangeChecks) {
  PreparedDocument doc = prepare_document("k", fixture::parse_or_die("<p>x</p>"));
  Bytes record = serialize_document(doc).value();
  Bytes file(16, 0);
  file.insert(file.end(), record.begin(), record.end());
  struct Case {
    uint64_t offset, length;
    std::string error;
  } cases[] = {
      {16, record.size(), ""},
      {UINT64_MAX, 2, "blob offset/len overflow"},
      {16, record.size() + 1, "document blob lies outside the file"},
      {8, record.size(), std::string(kStructuralFailureText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Result<DocumentRecordView> r = document_blob_checked(file, c.offset, c.length);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r->key(), "k");
    } else {
      ASSERT_FALSE(r.ok());
      // Every failing case is a validation error whose payload names its cause.
      std::optional<ArchiveError> e = archive_error_of(r.status());
      EXPECT_EQ(e->kind(), ArchiveErrorKind::kValidate);
      EXPECT_EQ(e->payload(), c.error);
    }
  }
}

}  // namespace
}  // namespace sorvane::archive
