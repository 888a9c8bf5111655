// Opening an archive: every check of the open, each failure text once, the
// choice of the trailer in use and what the open leaves for later.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/format.h"
#include "archive/mapped_archive.h"
#include "archive/meta.h"
#include "archive/structural_check.h"
#include "archive/tables.h"
#include "common/le_bytes.h"
#include "reader_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace sorvane::archive {
namespace {

using namespace fixture;
using Bytes = std::vector<uint8_t>;

// The single payload that structural checks report, expected by several cases below.
const std::string kStructural(kStructuralFailureText);

// With bundles_of(2) these form two bundles of two documents.
std::vector<TestDoc> four_docs() {
  return {{"a", "<p>one</p>"}, {"b", "<p>two</p>"}, {"c", "<p>three</p>"}, {"d", "<p>four</p>"}};
}

BuiltArchive four_doc_archive() { return fixture::build_archive(four_docs(), fixture::bundles_of(2)); }

// Builders for hand-made sections; value() is used because these inputs are expected to serialize.
Bytes bundle_table(std::vector<BundleEntry> entries) { return serialize_bundle_table(entries).value(); }
Bytes sort_index(std::vector<uint32_t> entries) { return serialize_sort_index(entries).value(); }

// Each case damages a fresh archive that opened, then expects the same error kind and payload from
// the in-memory open and from the file open.
TEST(ArchiveOpen, ErrorTable) {
  struct Case {
    const char* name;
    std::function<void(BuiltArchive&)> damage;
    ArchiveErrorKind kind;
    std::string payload;
  };
  const std::vector<Case> cases = {
      {"empty file", [](BuiltArchive& b) { b.bytes.clear(); }, ArchiveErrorKind::kHeader,
       "not a .sorvane file (missing magic \u2014 rebuild legacy archives from source HTML)"},
      {"header only", [](BuiltArchive& b) { b.bytes.resize(16); }, ArchiveErrorKind::kValidate,
       "file too small to contain a trailer"},
      {"version 11", [](BuiltArchive& b) { b.bytes[8] = 11; }, ArchiveErrorKind::kHeader,
       "unsupported .sorvane version 11 (this build reads/writes 12; rebuild from source HTML or export with the "
       "original reader)"},
      {"footer magic", [](BuiltArchive& b) { b.bytes.back() = 'x'; }, ArchiveErrorKind::kValidate,
       "missing .sorvane footer magic (truncated or not an sorvane archive)"},
      {"doc table inside the header",
       [](BuiltArchive& b) {
         // Offset 8 lies inside the header; the length is unchanged.
         b.trailer.doc_table.offset = 8;
         fixture::rewrite_trailer(b);
       },
       ArchiveErrorKind::kValidate, "doc table range lies outside the file"},
      {"doc table misaligned",
       [](BuiltArchive& b) {
         // Moving the start up by 4 and shrinking by 4 keeps the end in place but breaks the
         // 8-byte alignment, so the generic structural text is expected.
         b.trailer.doc_table.offset += 4;
         b.trailer.doc_table.length -= 4;
         fixture::rewrite_trailer(b);
       },
       ArchiveErrorKind::kValidate, kStructural},
      {"sort index length",
       [](BuiltArchive& b) { fixture::replace_section(b, &Trailer::sort_index, sort_index({0, 1, 2})); },
       ArchiveErrorKind::kValidate, "sort index length does not match the doc table"},
      {"sort index range",
       [](BuiltArchive& b) { fixture::replace_section(b, &Trailer::sort_index, sort_index({0, 1, 4, 2})); },
       ArchiveErrorKind::kValidate, "sort index entry out of range for the doc table"},
      {"sort index shorter than its root",
       [](BuiltArchive& b) {
         // 8 bytes, too short for the table's root.
         b.trailer.sort_index.length = 8;
         fixture::rewrite_trailer(b);
       },
       ArchiveErrorKind::kValidate, kStructural},
      {"bundles not contiguous",
       [](BuiltArchive& b) {
         // The first bundle covers documents 0 to 2 and the second starts at 4, so document 3 is
         // in no bundle. The block regions are placeholders.
         fixture::replace_section(b, &Trailer::bundle_table, bundle_table({{0, 3, 16, 0}, {4, 1, 16, 0}}));
       },
       ArchiveErrorKind::kValidate, "bundle table is not contiguous over the doc table"},
      {"bundles short of the doc table",
       [](BuiltArchive& b) { fixture::replace_section(b, &Trailer::bundle_table, bundle_table({{0, 3, 16, 0}})); },
       ArchiveErrorKind::kValidate, "bundle table does not cover the whole doc table"},
      {"dictionary zstd refuses",
       [](BuiltArchive& b) { fixture::replace_section(b, &Trailer::dictionary, fixture::dictionary_zstd_refuses()); },
       ArchiveErrorKind::kValidate, "zstd returned null pointer when creating dict"},
      {"metadata shorter than its root",
       [](BuiltArchive& b) { fixture::replace_section(b, &Trailer::metadata, Bytes(40, 0)); },
       ArchiveErrorKind::kValidate, kStructural},
      {"metadata rows",
       [](BuiltArchive& b) {
         // Three all-null rows against four documents; 'title' is the schema's first column.
         MetaTableBuilder meta(fixture::four_type_schema());
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(meta.append_row(null_meta_row(4)).ok());
         fixture::replace_section(b, &Trailer::metadata, serialize_meta_table(std::move(meta).finish()).value());
       },
       ArchiveErrorKind::kValidate, "metadata column 'title' has 3 rows, archive has 4 documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltArchive b = four_doc_archive();
    // The undamaged archive must open, so any later failure comes from the damage.
    ASSERT_TRUE(open_archive_from_bytes(b.bytes).ok());
    c.damage(b);
    expect_archive_error(open_archive_from_bytes(b.bytes).status(), c.kind, c.payload);
    // The same through a file.
    std::string path = fixture::write_temp_file("error_table", b.bytes);
    // The file is removed after each case; every case reuses the same temporary name.
    expect_archive_error(open_mapped_archive(path).status(), c.kind, c.payload);
    std::remove(path.c_str());
  }
}

// Each change below passes the open: the archive still reports the doc table's 4 documents and no
// metadata.
TEST(ArchiveOpen, WhatTheOpenLetsThrough) {
  struct Case {
    const char* name;
    std::function<void(BuiltArchive&)> change;
  };
  const std::vector<Case> cases = {
      {"sort index naming one document twice",
       [](BuiltArchive& b) { fixture::replace_section(b, &Trailer::sort_index, sort_index({0, 0, 1, 2})); }},
      {"a bundle of no documents",
       [](BuiltArchive& b) {
         // One bundle spans all four documents over the real first block, and a second bundle of
         // zero documents starts at 4.
         fixture::replace_section(b, &Trailer::bundle_table,
                                  bundle_table({{0, 4, b.blocks[0].offset, b.blocks[0].length}, {4, 0, 16, 0}}));
       }},
      {"trailer counts that disagree",
       [](BuiltArchive& b) {
         // The doc count comes out as 4 despite these trailer values.
         b.trailer.doc_count = 99;
         b.trailer.bundle_count = 7;
         fixture::rewrite_trailer(b);
       }},
      {"metadata region of length 0 over junk",
       [](BuiltArchive& b) {
         // A zero-length metadata region counts as no metadata, although its offset points into
         // the doc table.
         b.trailer.metadata = {b.trailer.doc_table.offset, 0};
         fixture::rewrite_trailer(b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltArchive b = four_doc_archive();
    c.change(b);
    Result<ArchiveRef> a = open_archive_from_bytes(b.bytes);
    ASSERT_TRUE(a.ok()) << a.status().message();
    EXPECT_EQ((*a)->doc_count(), 4u);
    // four_doc_archive has no schema.
    EXPECT_FALSE((*a)->has_metadata());
  }
}

TEST(ArchiveOpen, ZeroDocuments) {
  BuiltArchive b = fixture::build_archive({});
  // Fixes the size of an archive with no documents, no dictionary and no metadata.
  ASSERT_EQ(b.bytes.size(), 168u);
  Result<ArchiveRef> a = open_archive_from_bytes(b.bytes);
  ASSERT_TRUE(a.ok()) << a.status().message();
  EXPECT_EQ((*a)->doc_count(), 0u);
  EXPECT_EQ((*a)->bundle_count(), 0u);
  // No dictionary bytes, so no prepared dictionary.
  EXPECT_EQ((*a)->dictionary(), nullptr);
  EXPECT_FALSE((*a)->has_metadata());
  // The empty key is not found either.
  EXPECT_FALSE(find_key(**a, "").has_value());
  EXPECT_FALSE(find_key(**a, "a").has_value());
  EXPECT_TRUE(archived_keys_to_strings(**a).empty());
}

// A directory, a FIFO and a missing path must each fail with kFileRead.
TEST(ArchiveOpen, RefusesWhatIsNotARegularFile) {
  std::string dir = ::testing::TempDir() + "sorvane_reader_dir";
  std::filesystem::create_directories(dir);
  Result<ArchiveRef> a = open_mapped_archive(dir);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(archive_error_of(a.status())->kind(), ArchiveErrorKind::kFileRead);
  std::filesystem::remove(dir);
#ifndef _WIN32
  // Opening a FIFO for reading would block until a writer came; it must
  // be refused at once instead.
  std::string fifo = ::testing::TempDir() + "sorvane_reader_fifo";
  // Clears any FIFO left at this path so mkfifo can create it.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  a = open_mapped_archive(fifo);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(archive_error_of(a.status())->kind(), ArchiveErrorKind::kFileRead);
  std::remove(fifo.c_str());
#endif
  a = open_mapped_archive(::testing::TempDir() + "sorvane_reader_missing_file");
  ASSERT_FALSE(a.ok());
  std::optional<ArchiveError> e = archive_error_of(a.status());
  EXPECT_EQ(e->kind(), ArchiveErrorKind::kFileRead);
  // The system's text alone: this open does not add the path.
  EXPECT_EQ(e->payload().find("sorvane_reader_missing_file"), std::string::npos) << e->payload();
}

// An append that wrote a trailer over damaged tables: the open falls back to
// the trailer the append started from, which the header still names.
TEST(ArchiveOpen, FallsBackWhenTheLastTrailersTablesFail) {
  // The position of the trailer build_archive wrote, before any append.
  BuiltArchive b = four_doc_archive();
  uint64_t first_trailer = b.trailer_position;
  // Two sort entries against four documents: the new last trailer names a table that fails its
  // check.
  fixture::replace_section(b, &Trailer::sort_index, sort_index({0, 1}));
  expect_archive_error(open_archive_from_bytes(b.bytes).status(), ArchiveErrorKind::kValidate,
                       "sort index length does not match the doc table");
  // Writes the first trailer's position into the header's recovery field; the open then uses that
  // trailer when the last one's tables fail.
  std::array<uint8_t, 6> r = encode_recovery_offset(first_trailer).value();
  std::copy(r.begin(), r.end(), b.bytes.begin() + kRecoveryOffsetAt);
  Result<ArchiveRef> a = open_archive_from_bytes(b.bytes);
  ASSERT_TRUE(a.ok()) << a.status().message();
  EXPECT_EQ((*a)->trailer_position(), first_trailer);
  EXPECT_EQ((*a)->doc_count(), 4u);
  EXPECT_TRUE(open_document(*a, 3).ok());
}

// Records and string blocks must lie before the trailer in use: bytes after
// it belong to an append that never finished.
TEST(ArchiveOpen, RecordsPastTheTrailerInUseAreOutside) {
  // Documents 0 and 2 should fail because their data lies past the trailer in use, while document
  // 1 still reads.
  BuiltArchive b = four_doc_archive();
  // Lay out after the tables: new tables naming a copy of record 0 and of
  // block 1 that lie after their own trailer, then junk where a finished
  // append's trailer would be; the header names the new trailer.
  std::vector<DocEntry> entries = fixture::doc_entries_of(b.bytes);
  Bytes tail_record = fixture::slice(b.bytes, b.records[0]);
  Bytes tail_block = fixture::slice(b.bytes, b.blocks[1]);
  // The new tables start at the current end, right after the first trailer.
  uint64_t tables_at = b.bytes.size();
  // Table sizes do not depend on the offsets they hold.
  uint64_t trailer_at = tables_at + serialize_doc_table(entries).value().size() +
                        bundle_table(std::vector<BundleEntry>(2)).size() + sort_index({0, 1, 2, 3}).size();
  // The copies follow the new trailer: the record first, then the block.
  uint64_t record_copy = trailer_at + kTrailerSize;
  uint64_t block_copy = record_copy + tail_record.size();
  // Only document 0 is moved; the others keep their original records.
  entries[0].record_offset = record_copy;
  Bytes doc_table = serialize_doc_table(entries).value();
  // The second bundle (documents 2 and 3) now names the copy of block 1.
  Bytes bundles = bundle_table({{0, 2, b.blocks[0].offset, b.blocks[0].length}, {2, 2, block_copy, tail_block.size()}});
  Bytes sorted = sort_index({0, 1, 2, 3});
  Trailer t = b.trailer;
  t.doc_table = {tables_at, doc_table.size()};
  t.bundle_table = {t.doc_table.offset + doc_table.size(), bundles.size()};
  t.sort_index = {t.bundle_table.offset + bundles.size(), sorted.size()};
  TrailerBytes trailer = build_trailer(t);
  // In file order: tables, trailer, then the two copies.
  for (std::span<const uint8_t> part : {std::span<const uint8_t>(doc_table), std::span<const uint8_t>(bundles),
                                        std::span<const uint8_t>(sorted), std::span<const uint8_t>(trailer),
                                        std::span<const uint8_t>(tail_record), std::span<const uint8_t>(tail_block)}) {
    b.bytes.insert(b.bytes.end(), part.begin(), part.end());
  }
  // Filler bytes where a finished append's trailer would be, so the open finds its trailer only
  // through the header's recovery offset.
  b.bytes.resize(b.bytes.size() + kTrailerSize, 0x5A);
  std::array<uint8_t, 6> r = encode_recovery_offset(trailer_at).value();
  std::copy(r.begin(), r.end(), b.bytes.begin() + kRecoveryOffsetAt);

  Result<ArchiveRef> a = open_archive_from_bytes(b.bytes);
  ASSERT_TRUE(a.ok()) << a.status().message();
  ASSERT_EQ((*a)->trailer_position(), trailer_at);
  // The copy of record 0 lies past the trailer in use. Document 1 keeps its original record, and
  // document 2's bundle names the copied block.
  expect_archive_error(open_document(*a, 0).status(), ArchiveErrorKind::kValidate,
                       "document blob lies outside the file");
  EXPECT_TRUE(open_document(*a, 1).ok());
  expect_archive_error(open_document(*a, 2).status(), ArchiveErrorKind::kValidate,
                       "bundle string block lies outside the file");
}

// The caller's ArchiveRef is dropped inside the lambda and the file is removed before reading. The
// document then holds the only reference and still reads its key and text.
TEST(ArchiveOpen, SharedOwnershipOutlivesTheCaller) {
  BuiltArchive b = four_doc_archive();
  std::string path = fixture::write_temp_file("shared", b.bytes);
  Result<ArchiveDocument> doc = [&] {
    Result<ArchiveRef> a = open_mapped_archive(path);
    EXPECT_TRUE(a.ok());
    return open_document(*a, 2);
  }();
  std::remove(path.c_str());
  ASSERT_TRUE(doc.ok()) << doc.status().message();
  EXPECT_EQ(doc->archive_ref().use_count(), 1);
  EXPECT_EQ(document_key(*doc), "c");
  EXPECT_EQ(document_string_source(*doc).to_contiguous(), "three");
}

}  // namespace
}  // namespace sorvane::archive
