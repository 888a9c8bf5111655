// Opening archived documents: their checks in order, the check flags, the
// decode-once text, the views, key lookup and the list of keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/archived_document.h"
#include "archive/format.h"
#include "archive/framed_text.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive/tables.h"
#include "archive_fixture.h"
#include "common/invariant.h"
#include "common/le_bytes.h"
#include "dom/html_writer.h"
#include "reader_fixture.h"
#include "unicode/unicode.h"

namespace sorvane::archive {
namespace {

using namespace fixture;
using Bytes = std::vector<uint8_t>;

// Turns a failed open into an InvariantError carrying the status message, so a fixture that does
// not open stops the test at once.
ArchiveRef open_or_die(const Bytes& bytes) {
  Result<ArchiveRef> a = open_archive_from_bytes(bytes);
  if (!a.ok()) invariant_failed(std::string(a.status().message()));
  return *a;
}

TEST(ArchiveDocument, ReadsWhatWasStored) {
  BuiltArchive b = fixture::small_mixed_archive();
  ArchiveRef a = open_or_die(b.bytes);
  std::vector<TestDoc> docs = small_mixed_docs();
  ASSERT_EQ(a->doc_count(), docs.size());
  // Bundle checks are deferred: no bundle is marked checked until one of its documents is opened.
  EXPECT_FALSE(a->bundle_checked(0));
  EXPECT_FALSE(a->bundle_checked(1));
  EXPECT_NE(a->dictionary(), nullptr);
  for (uint64_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE(docs[i].key);
    Result<ArchiveDocument> d = open_document(a, i);
    ASSERT_TRUE(d.ok()) << d.status().message();
    // Opening a document decodes no frame; text is decoded only when it is read.
    EXPECT_EQ(d->frames_decoded(), 0u);  // opening decodes nothing
    EXPECT_EQ(document_key(*d), docs[i].key);
    // Documents 0 to 2 share bundle 0 and document 3 is alone in bundle 1.
    EXPECT_EQ(d->bundle(), i < 3 ? 0u : 1u);
    // The document's root lies at the end of its record, the root size back from the record
    // length.
    EXPECT_EQ(document_root(*d), d->record_length() - kDocumentRecordRootSize);
    dom::DomDocument parsed = fixture::parse_or_die(docs[i].html);
    fixture::expect_same_document(document_dom_view_framed(*d), parsed);
    fixture::expect_same_document(document_dom_view_with_text(*d), parsed);
    EXPECT_EQ(document_dom_view(*d).nodes.node_count(), parsed.nodes.view().node_count());
  }
  // Opening every document has now checked both bundles.
  EXPECT_TRUE(a->bundle_checked(0));
  EXPECT_TRUE(a->bundle_checked(1));
  EXPECT_EQ(archived_keys_to_strings(*a),
            (std::vector<std::string>{docs[0].key, docs[1].key, docs[2].key, docs[3].key}));
  // The metadata rows as stored, nulls included.
  ASSERT_TRUE(a->has_metadata());
  EXPECT_EQ(*a->meta_schema(), fixture::four_type_schema());
  const MetaTableView& meta = *a->meta_table();
  // Reads one stored cell: column `field`, row `doc`; a null cell has no value.
  auto cell = [&](uint64_t field, uint64_t doc) { return meta_cell(meta.column(field), doc); };
  EXPECT_EQ(cell(0, 0), MetaValue(std::string_view("t")));
  EXPECT_EQ(cell(1, 0), MetaValue(int64_t{-5}));
  EXPECT_EQ(cell(2, 0), MetaValue(2.5));
  EXPECT_EQ(cell(3, 0), MetaValue(true));
  // Document 1's row is null in all four fields.
  for (uint64_t f = 0; f < 4; ++f) EXPECT_FALSE(cell(f, 1).has_value()) << f;
  EXPECT_FALSE(cell(0, 2).has_value());
  EXPECT_EQ(cell(1, 2), MetaValue(int64_t{7}));
  EXPECT_FALSE(cell(2, 2).has_value());
  EXPECT_EQ(cell(3, 2), MetaValue(false));
}

TEST(ArchiveDocument, FramesNeedTheArchivesDictionary) {
  // Text that only the dictionary makes compressible.
  std::string text;
  // A linear congruential sequence mod 2^32; bits 16 and up, reduced mod 26, pick a letter, giving
  // 3,000 letters with little repetition for the compressor to use.
  uint32_t x = 12345;
  for (int i = 0; i < 3'000; ++i) {
    x = x * 1103515245u + 12345u;
    text.push_back(static_cast<char>('a' + (x >> 16) % 26));
  }
  fixture::BuildOptions options;
  // The dictionary holds the text itself, so frames compress well only when they are decoded with
  // it.
  options.dictionary.assign(text.begin(), text.end());
  BuiltArchive b = fixture::build_archive({{"k", "<p>" + text + "</p>"}}, options);
  // A block under 1,000 bytes for 3,000 letters shows that the dictionary was used.
  ASSERT_LT(b.blocks[0].length, 1'000u);
  ArchiveRef with = open_or_die(b.bytes);
  Result<ArchiveDocument> d = open_document(with, 0);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(document_string_source(*d).to_contiguous(), text);
  // The same frames without the dictionary do not decode.
  b.trailer.dictionary.length = 0;
  fixture::rewrite_trailer(b);
  ArchiveRef without = open_or_die(b.bytes);
  EXPECT_EQ(without->dictionary(), nullptr);
  Result<ArchiveDocument> bare = open_document(without, 0);
  ASSERT_TRUE(bare.ok());
  // Opening the document still succeeds; only decoding its frames fails, and that failure is an
  // InvariantError.
  EXPECT_THROW((void)document_string_source(*bare).to_contiguous(), InvariantError);
}

TEST(ArchiveDocument, WithoutTextHasNoFrames) {
  ArchiveRef a = open_or_die(fixture::small_mixed_archive().bytes);
  Result<ArchiveDocument> d = open_document(a, 2);
  ASSERT_TRUE(d.ok());
  // Document 2 has no text, so it has no frames; every read of its text returns an empty string
  // without decoding.
  EXPECT_EQ(d->frame_count(), 0u);
  EXPECT_EQ(document_string_source(*d).to_contiguous(), "");
  EXPECT_EQ(document_string_source(*d).get(0, 0), "");
  EXPECT_EQ(document_dom_view_with_text(*d).text.to_contiguous(), "");
}

TEST(ArchiveDocument, DecodesEachFrameOncePerDocument) {
  // Text spread over several frames: each text node ends a frame once 16 KiB have gathered.
  std::string html;
  // Twelve 6,000-byte text nodes make 72,000 bytes; by the rule above, a frame ends after every
  // third node (18,000 bytes reaches 16 KiB, 12,000 does not), giving 4 frames.
  for (int i = 0; i < 12; ++i) html += "<p>" + std::string(6'000, static_cast<char>('a' + i)) + "</p>";
  ArchiveRef a = open_or_die(fixture::build_archive({{"k", html}}).bytes);
  Result<ArchiveDocument> d = open_document(a, 0);
  ASSERT_TRUE(d.ok());
  ASSERT_GT(d->frame_count(), 2u);
  dom::DomView v = document_dom_view_framed(*d);
  // Three passes over every node read each frame many times, yet each frame is decoded once and
  // its cell reused.
  for (int round = 0; round < 3; ++round) {
    for (dom::NodeId n = 0; n < v.nodes.node_count(); ++n) (void)dom::node_text(v, n);
  }
  EXPECT_EQ(d->frames_decoded(), d->frame_count());
  // Building the whole text twice decodes nothing more.
  std::string whole = document_dom_view_with_text(*d).text.to_contiguous();
  EXPECT_EQ(document_dom_view_with_text(*d).text.to_contiguous(), whole);
  EXPECT_EQ(d->frames_decoded(), d->frame_count());
  // A second opening of the same document shares nothing but the archive.
  Result<ArchiveDocument> again = open_document(a, 0);
  ASSERT_TRUE(again.ok());
  // The second opening has its own cells and starts with no frames decoded.
  EXPECT_EQ(again->frames_decoded(), 0u);
  EXPECT_EQ(document_string_source(*again).to_contiguous(), whole);
  // Three holders: `a`, `d` and `again`.
  EXPECT_EQ(a.use_count(), 3);
}

// Offsets of bundle `b`'s block root vectors in the file.
size_t block_vector_at(const BuiltArchive& built, size_t b, size_t field) {
  // A bundle's string-block root sits at the end of its block; `field` is added to the root's
  // start.
  return built.blocks[b].offset + built.blocks[b].length - kBundleStringsRootSize + field;
}

TEST(ArchiveDocument, DamageFoundWhenADocumentIsOpened) {
  struct Case {
    const char* name;
    std::function<void(BuiltArchive&)> damage;
    std::vector<uint64_t> bad_docs;
    std::string payload;
  };
  // Reads the document table, edits its entries and writes it back re-serialized in place of the
  // old section.
  auto with_entries = [](BuiltArchive& b, auto edit) {
    std::vector<DocEntry> entries = fixture::doc_entries_of(b.bytes);
    edit(entries);
    fixture::replace_section(b, &Trailer::doc_table, serialize_doc_table(entries).value());
  };
  auto with_bundles = [](BuiltArchive& b, std::vector<BundleEntry> bundles) {
    fixture::replace_section(b, &Trailer::bundle_table, serialize_bundle_table(bundles).value());
  };
  const std::string structural(kStructuralFailureText);
  const std::vector<Case> cases = {
      {"record offset and length overflow",
       [&](BuiltArchive& b) { with_entries(b, [](std::vector<DocEntry>& e) { e[1].record_length = UINT64_MAX - 8; }); },
       {1}, "blob offset/len overflow"},
      {"record past the end",
       [&](BuiltArchive& b) {
         // A record that starts exactly at the file's end lies wholly outside the file.
         with_entries(b, [&](std::vector<DocEntry>& e) { e[1].record_offset = b.bytes.size(); });
       },
       {1}, "document blob lies outside the file"},
      {"record structure",
       [](BuiltArchive& b) {
         // Location of the first relative vector in document 1's archived record.
         size_t first_vector = b.records[1].offset + b.records[1].length - kDocumentRecordRootSize +
                               kRecordDocumentAt + kArchivedFirstVectorAt;
         // An INT64_MAX / 2 distance points far outside the record, which the structural check
         // refuses.
         store_i64(b.bytes.data() + first_vector, INT64_MAX / 2);
       },
       {1}, structural},
      {"block offset and length overflow",
       [&](BuiltArchive& b) {
         // Bundle 1, which holds only document 3, gets an offset whose sum with length 16 wraps
         // around 64 bits.
         with_bundles(b, {{0, 3, b.blocks[0].offset, b.blocks[0].length}, {3, 1, UINT64_MAX - 8, 16}});
       },
       {3}, "bundle data offset/len overflow"},
      {"block past the end",
       [&](BuiltArchive& b) {
         // Bundle 1's block starts 4,096 bytes past the end of the file.
         with_bundles(b, {{0, 3, b.blocks[0].offset, b.blocks[0].length}, {3, 1, b.bytes.size() + 4096, 64}});
       },
       {3}, "bundle string block lies outside the file"},
      {"block structure",
       [&](BuiltArchive& b) {
         // An 8-byte block is too short to hold the block's root, so the structural check fails.
         with_bundles(b, {{0, 3, b.blocks[0].offset, b.blocks[0].length}, {3, 1, b.blocks[1].offset, 8}});
       },
       {3}, structural},
      {"block offset table",
       [](BuiltArchive& b) {
         // The compressed-ends vector's first entry is reached by adding its stored distance to
         // the vector's own offset.
         RelVector comp = load_rel_vector(b.bytes.data() + block_vector_at(b, 1, kBlockCompEndsAt));
         size_t first = block_vector_at(b, 1, kBlockCompEndsAt) + comp.distance;
         store_u32(b.bytes.data() + first, 1);  // must start at 0
       },
       {3}, "bundle string block has a malformed offset table"},
      {"block document count",
       [&](BuiltArchive& b) {
         // The descriptors claim 2 and 2 documents while the blocks hold 3 and 1, so every
         // document fails, in both bundles.
         with_bundles(b, {{0, 2, b.blocks[0].offset, b.blocks[0].length},
                          {2, 2, b.blocks[1].offset, b.blocks[1].length}});
       },
       {0, 1, 2, 3}, "bundle string block document count disagrees with its bundle descriptor"},
  };
  // Every case damages a fresh archive and then opens each document in turn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltArchive b = fixture::small_mixed_archive();
    c.damage(b);
    ArchiveRef a = open_or_die(b.bytes);
    for (uint64_t i = 0; i < a->doc_count(); ++i) {
      Result<ArchiveDocument> d = open_document(a, i);
      if (std::find(c.bad_docs.begin(), c.bad_docs.end(), i) != c.bad_docs.end()) {
        // The failure is a validation error with the exact payload text.
        expect_archive_error(d.status(), ArchiveErrorKind::kValidate, c.payload);
        // Nothing is remembered about a failure: the next use fails again.
        expect_archive_error(open_document(a, i).status(), ArchiveErrorKind::kValidate, c.payload);
      } else {
        // Its neighbours still open.
        EXPECT_TRUE(d.ok()) << i << ": " << d.status().message();
      }
    }
    // Once the loop's results are gone, only `a` still holds the archive.
    EXPECT_EQ(a.use_count(), 1);  // failed opens release the archive
  }
}

// Both document 3's record and bundle 1's block are damaged.
TEST(ArchiveDocument, RecordIsCheckedBeforeTheBlock) {
  BuiltArchive b = fixture::small_mixed_archive();
  size_t first_vector =
      b.records[3].offset + b.records[3].length - kDocumentRecordRootSize + kRecordDocumentAt + kArchivedFirstVectorAt;
  store_i64(b.bytes.data() + first_vector, INT64_MAX / 2);
  // The block's text vector gets a distance of UINT64_MAX.
  store_u64(b.bytes.data() + block_vector_at(b, 1, kBlockTextAt), UINT64_MAX);
  ArchiveRef a = open_or_die(b.bytes);
  // The record error is the one reported.
  expect_archive_error(open_document(a, 3).status(), ArchiveErrorKind::kValidate, kStructuralFailureText);
  // The block was never examined, so bundle 1 stays unchecked.
  EXPECT_FALSE(a->bundle_checked(1));
  // Bundle 0 is undamaged, so document 2 still opens.
  EXPECT_TRUE(open_document(a, 2).ok());
}

TEST(ArchiveDocument, FailedBlockLeavesItsFlagUnset) {
  BuiltArchive b = fixture::small_mixed_archive();
  store_u64(b.bytes.data() + block_vector_at(b, 0, kBlockTextAt), UINT64_MAX);
  ArchiveRef a = open_or_die(b.bytes);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The bundle 0 failure is not remembered as checked: every attempt runs the check again and
    // fails again.
    EXPECT_FALSE(open_document(a, 0).ok());
    EXPECT_FALSE(a->bundle_checked(0));
  }
  // Bundle 1 is undamaged, so document 3 opens and its bundle is marked checked.
  EXPECT_TRUE(open_document(a, 3).ok());
  EXPECT_TRUE(a->bundle_checked(1));
}

TEST(ArchiveDocument, DamagedFrameIsAnInternalErrorEachTime) {
  BuiltArchive b = fixture::small_mixed_archive();
  // The first byte of bundle 0's compressed text: doc 0's zstd frame magic.
  RelVector text = load_rel_vector(b.bytes.data() + block_vector_at(b, 0, kBlockTextAt));
  // The compressed text starts at the text vector's offset plus its stored distance; flipping
  // every bit of that first byte breaks the frame.
  b.bytes[block_vector_at(b, 0, kBlockTextAt) + text.distance] ^= 0xFF;
  ArchiveRef a = open_or_die(b.bytes);
  Result<ArchiveDocument> d = open_document(a, 0);
  ASSERT_TRUE(d.ok());  // frames are not looked at until read
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)document_string_source(*d).to_contiguous();
      ADD_FAILURE() << "damaged frame decoded";
    } catch (const InvariantError& e) {
      // rfind with position 0 tests only for the prefix, so the message may carry detail after
      // "corrupt string frame".
      EXPECT_EQ(std::string(e.what()).rfind("corrupt string frame", 0), 0u) << e.what();
    }
    // A failed decode is not counted and not cached, so the next read tries again and fails the
    // same way.
    EXPECT_EQ(d->frames_decoded(), 0u);
  }
}

// Link directions of archived node records are checked as they are followed,
// by the same node store view that parsed documents use: a damaged link ends
// the read instead of looping.
TEST(ArchiveDocument, BackwardSiblingLinkEndsTheWalk) {
  BuiltArchive b = fixture::build_archive({{"k", "<div><p>1</p><p>2</p><p>3</p></div>"}});
  std::span<const uint8_t> record(b.bytes.data() + b.records[0].offset, b.records[0].length);
  // The view is built directly on the record inside b.bytes with no frames, so it sees later
  // writes to b.bytes.
  dom::DomView v = dom_view_from_archived(record, record.size() - kDocumentRecordRootSize + kRecordDocumentAt, {});
  // Narrow node records are required here, since the link is rewritten below as a 16-bit value.
  ASSERT_FALSE(v.nodes.wide());
  // The second <p> names the first as its next sibling.
  dom::NodeId second_p = dom::kNoNode;
  int seen = 0;
  for (dom::NodeId n = 0; n < v.nodes.node_count(); ++n) {
    if (dom::node_tag_name(v, n) == "p" && ++seen == 2) second_p = n;
  }
  ASSERT_NE(second_p, dom::kNoNode);
  dom::NodeId first_p = v.nodes.node_prev_sibling(second_p);
  // The node array's offset within the file is the view's byte pointer minus the file's start; the
  // second <p>'s record and its link slot are added to it.
  size_t at = static_cast<size_t>(v.nodes.bytes() - b.bytes.data()) + size_t{second_p} * dom::kNarrowRecordSize +
              dom::detail::kNarrowLink[2];
  // After this write, the second <p>'s next-sibling link points back to the first <p>.
  store_u16(b.bytes.data() + at, static_cast<uint16_t>(first_p));
  ArchiveRef a = open_or_die(b.bytes);
  Result<ArchiveDocument> d = open_document(a, 0);
  ASSERT_TRUE(d.ok());  // values inside the arrays are the readers' to check
  // Writing the HTML follows the backward link and throws instead of looping.
  EXPECT_THROW((void)dom::to_html(document_dom_view_with_text(*d), true, 0), InvariantError);
  // Because the view reads b.bytes in place, it hits the same link and throws too.
  EXPECT_THROW((void)v.nodes.following_node(second_p), InvariantError);
}

// A node that names no parent inside a rendered subtree: the pretty writer's
// backward pass must refuse it rather than index by a missing parent.
TEST(ArchiveDocument, NodeWithoutParentEndsThePrettyWriter) {
  BuiltArchive b = fixture::build_archive({{"k", "<div><p>1</p><section></section></div>"}});
  std::span<const uint8_t> record(b.bytes.data() + b.records[0].offset, b.records[0].length);
  dom::DomView v = dom_view_from_archived(record, record.size() - kDocumentRecordRootSize + kRecordDocumentAt, {});
  // The last node in document order is the section.
  dom::NodeId last = v.nodes.node_count() - 1;  // the section: block content
  ASSERT_EQ(dom::node_tag_name(v, last), "section");
  size_t at = static_cast<size_t>(v.nodes.bytes() - b.bytes.data()) + size_t{last} * dom::kNarrowRecordSize +
              dom::detail::kNarrowLink[0];
  // Per the test's comment, this write leaves the section naming no parent inside the subtree
  // being rendered.
  store_u16(b.bytes.data() + at, 0xFFFF);
  ArchiveRef a = open_or_die(b.bytes);
  Result<ArchiveDocument> d = open_document(a, 0);
  ASSERT_TRUE(d.ok());
  EXPECT_THROW((void)dom::to_html(document_dom_view_with_text(*d), true, 0), InvariantError);
}

// ---- key lookup ----

TEST(FindKey, FindsEveryStoredKey) {
  const std::vector<std::string> keys = {
      "a", "b", "aa", "",                                             // sort order: "", a, b, aa
      "0123456789abcdef", "0123456789abcdefg",                        // 16 bytes inline, 17 out of line
      "e\xCC\x81", "ee", "\xC3\xA9",                                  // one grapheme in 3 bytes vs two in 2
      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",                             // a flag: 8 bytes, one grapheme
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xAD\xE3\x83\xBC",  // 18 bytes, 6 graphemes
      std::string(300, 'z'),
      std::string(65'536, 'x'), std::string(65'537, 'x'),             // counts kept in 16 bits: stored as 0 and 1
  };
  std::vector<TestDoc> docs;
  for (const std::string& k : keys) docs.push_back({k, "<p>" + k + "</p>"});
  // Bundles of five spread the 14 keys over three bundles (5, 5 and 4), so a lookup has to cross
  // bundle boundaries.
  ArchiveRef a = open_or_die(fixture::build_archive(docs, fixture::bundles_of(5)).bytes);
  for (size_t i = 0; i < keys.size(); ++i) {
    std::optional<uint32_t> found = find_key(*a, keys[i]);
    ASSERT_TRUE(found.has_value()) << i;
    // A key maps back to its document's position in insertion order, whatever the keys' sort
    // order.
    EXPECT_EQ(*found, i);
  }
  // Each absent key is a neighbour of a stored one; 131,073 bytes wraps to a stored count of 1
  // like the 65,537-byte key but has different bytes.
  const std::vector<std::string> absent_keys = {"ab", "e", "\xCC\x81", "0123456789abcde", "0123456789abcdefgh",
                                                "\xC3\xA9\xC3\xA9", "c", std::string(299, 'z'),
                                                std::string(65'538, 'x'), std::string(131'073, 'x')};
  for (const std::string& absent : absent_keys) {
    EXPECT_FALSE(find_key(*a, absent).has_value()) << absent.substr(0, 20) << " (" << absent.size() << " bytes)";
  }
  // The stored keys come back in document order.
  EXPECT_EQ(archived_keys_to_strings(*a), keys);
}

TEST(FindKey, StoredGraphemeCountTakesPart) {
  std::vector<TestDoc> docs = {{"x", "<p>1</p>"}, {"ab", "<p>2</p>"}, {"yz", "<p>3</p>"}};
  BuiltArchive b = fixture::build_archive(docs);
  std::vector<DocEntry> entries = fixture::doc_entries_of(b.bytes);
  // With a grapheme count of 3 stored for "ab", the search no longer matches "ab", which shows
  // that the stored count takes part in the comparison.
  entries[1].grapheme_count = 3;  // damaged: "ab" has 2
  fixture::replace_section(b, &Trailer::doc_table, serialize_doc_table(entries).value());
  ArchiveRef damaged = open_or_die(b.bytes);
  EXPECT_FALSE(find_key(*damaged, "ab").has_value());
  // The other entries are untouched, so "x" is still found at index 0.
  EXPECT_EQ(find_key(*damaged, "x"), 0u);
}

}  // namespace
}  // namespace sorvane::archive
