/*
 * Builds whole archives in memory from the format builders, in the writer's layout. The layout is
 * the header; then, per bundle, each document's serialized record followed by the bundle's string
 * block; then the dictionary, metadata, doc table, bundle table, sort index and trailer. Every
 * region starts on an 8-byte boundary. build_archive reports each region's position in a
 * BuiltArchive, so a test can edit a Trailer field and call rewrite_trailer, or add a replacement
 * region with replace_section, which writes a fresh trailer at the new end. Any builder failure
 * stops the test through invariant_failed instead of yielding a half-built archive.
 */
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "archive/archived_document.h"
#include "archive/bundle_strings.h"
#include "archive/doc_record.h"
#include "archive/frames.h"
#include "archive/mapped_archive.h"
#include "archive/tables.h"
#include "archive_fixture.h"
#include "common/invariant.h"

namespace sorvane::archive::fixture {
namespace {

// Unwraps a builder result; on error it raises an invariant failure whose message starts with
// `what`, so the failing build step is named.
template <class T>
T or_die(Result<T> r, const char* what) {
  if (!r.ok()) invariant_failed(std::string(what) + ": " + std::string(r.status().message()));
  return std::move(r).value();
}

// The same for builders that return only a Status.
void or_die(const Status& s, const char* what) {
  if (!s.ok()) invariant_failed(std::string(what) + ": " + std::string(s.message()));
}

// Zero bytes, so whatever is appended next starts at a multiple of 8.
void pad_to_8(std::vector<uint8_t>& out) {
  while (out.size() % 8 != 0) out.push_back(0);
}

// Pads before recording the offset, so the Region names the aligned start and a length without
// padding: 21 bytes in `out` plus 10 new ones give {24, 10} and `out` ends at 34.
Region append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  pad_to_8(out);
  Region r{out.size(), bytes.size()};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return r;
}

}  // namespace

MetaSchema four_type_schema() {
  return {{"title", MetaType::kStr}, {"size", MetaType::kInt}, {"score", MetaType::kFloat}, {"live", MetaType::kBool}};
}

BuildOptions bundles_of(size_t docs_per_bundle) {
  BuildOptions options;
  options.docs_per_bundle = docs_per_bundle;
  return options;
}

BuiltArchive build_archive(const std::vector<TestDoc>& docs, const BuildOptions& options) {
  BuiltArchive built;
  std::vector<uint8_t>& out = built.bytes;
  // The header comes first, so every region offset below is absolute in the file.
  FileHeader header = new_file_header();
  out.assign(header.begin(), header.end());

  FrameCompressor compressor = or_die(new_frame_compressor(options.dictionary), "compressor");
  // Filled only when a schema is given, with one row per document in document order, so its row
  // count matches the doc table.
  std::optional<MetaTableBuilder> meta;
  if (options.schema) meta.emplace(*options.schema);

  std::vector<DocEntry> entries;
  std::vector<BundleEntry> bundles;
  // Splits the documents into runs of docs_per_bundle: four documents with 3 per bundle give
  // bundles [0,3) and [3,4). With no documents there are no bundles.
  for (size_t first = 0; first < docs.size(); first += options.docs_per_bundle) {
    size_t last = std::min(docs.size(), first + options.docs_per_bundle);
    BundleStrings block = new_bundle_strings(last - first);
    for (size_t i = first; i < last; ++i) {
      PreparedDocument doc = prepare_document(docs[i].key, parse_or_die(docs[i].html));
      std::vector<dom::TextSpan> spans = document_text_spans(doc.document);
      // The text leaves the document before it is serialized, so the record keeps the nodes and
      // the text goes only into the bundle's compressed frames.
      std::string text = std::move(doc.document.text);
      doc.document.text.clear();
      // Adds unreferenced_text zero bytes after the text the nodes reference; the default 0 adds
      // nothing.
      text.append(docs[i].unreferenced_text, '\0');
      // Frame ends are planned over the whole text, the extra zeros included, so the frames cover
      // bytes no node points at.
      std::vector<uint32_t> raw_ends = plan_frames(spans, static_cast<uint32_t>(text.size()));
      CompressedFrames frames = or_die(compress_frames(compressor, text, raw_ends), "frames");
      or_die(append_document_strings(block, frames.bytes, frames.comp_ends, raw_ends), "block");
      // Records go straight into the output, so a bundle's records precede its string block.
      Region record = append(out, or_die(serialize_document(doc), "record"));
      built.records.push_back(record);
      entries.push_back({doc.key, doc.grapheme_count, doc.content_hash, record.offset, record.length});
      // A document without a row gets a row of nulls as wide as the schema.
      if (meta) or_die(meta->append_row(docs[i].row ? *docs[i].row : null_meta_row(meta->schema().size())), "row");
    }
    Region block_region = append(out, or_die(serialize_bundle_strings(block), "block bytes"));
    built.blocks.push_back(block_region);
    // First document index, document count and the block's region.
    bundles.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last - first), block_region.offset,
                       block_region.length});
  }

  Trailer& t = built.trailer;
  pad_to_8(out);
  // Raw bytes, without going through append; with no dictionary this is a zero-length region at
  // the current aligned end.
  t.dictionary = {out.size(), options.dictionary.size()};
  out.insert(out.end(), options.dictionary.begin(), options.dictionary.end());
  pad_to_8(out);
  if (meta) {
    t.metadata = append(out, or_die(serialize_meta_table(std::move(*meta).finish()), "metadata"));
  } else {
    // No schema: a zero-length region at the current end.
    t.metadata = {out.size(), 0};
  }
  t.doc_table = append(out, or_die(serialize_doc_table(entries), "doc table"));
  t.bundle_table = append(out, or_die(serialize_bundle_table(bundles), "bundle table"));
  t.sort_index = append(out, or_die(serialize_sort_index(sort_doc_order(entries)), "sort index"));
  t.doc_count = entries.size();
  t.bundle_count = bundles.size();
  // Saved before the trailer bytes go in, so rewrite_trailer can overwrite them in place.
  built.trailer_position = out.size();
  TrailerBytes trailer = build_trailer(t);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return built;
}

// Overwrites the trailer bytes at trailer_position without changing the archive's length; it needs
// that position and the trailer size to lie within `bytes`.
void rewrite_trailer(BuiltArchive& built) {
  TrailerBytes trailer = build_trailer(built.trailer);
  std::copy(trailer.begin(), trailer.end(), built.bytes.begin() + static_cast<ptrdiff_t>(built.trailer_position));
}

// `region` selects which Trailer field moves. The other fields still name their old sections, and
// the header is not touched here.
void replace_section(BuiltArchive& built, Region Trailer::*region, const std::vector<uint8_t>& section) {
  // As an append does: everything before stays, the old trailer included.
  built.trailer.*region = append(built.bytes, section);
  // The new trailer starts aligned; its bytes are reserved as zeros, then filled by
  // rewrite_trailer.
  pad_to_8(built.bytes);
  built.trailer_position = built.bytes.size();
  built.bytes.resize(built.bytes.size() + kTrailerSize);
  rewrite_trailer(built);
}

// Four documents at 3 per bundle give two bundles, of 3 and 1 documents.
BuiltArchive small_mixed_archive() {
  BuildOptions options;
  options.docs_per_bundle = 3;
  options.schema = four_type_schema();
  // Raw-content dictionary: the frames refer into it.
  std::string dictionary = "<p class='x y'>one <b>two</b></p><div id=d><a href='/x'>link</a></div><ul><li>";
  options.dictionary.assign(dictionary.begin(), dictionary.end());
  return build_archive(small_mixed_docs(), options);
}

// The second and fourth rows are absent, so they become all nulls; the third document has no HTML
// and a row with two nulls.
std::vector<TestDoc> small_mixed_docs() {
  return {
      {"a", "<p class='x y'>one <b>two</b></p><!-- c -->",
       MetaRow{MetaValue(std::string_view("t")), MetaValue(int64_t{-5}), MetaValue(2.5), MetaValue(true)}},
      {"sixteen-bytes-ok", "<div id=d><a href='/x'>link</a></div>", std::nullopt},
      {"seventeen-bytes!!", "", MetaRow{std::nullopt, MetaValue(int64_t{7}), std::nullopt, MetaValue(false)}},
      {"\xC3\xA9t\xC3\xA9-caf\xC3\xA9-long-key", "<ul><li>1<li>2</ul>text", std::nullopt},
  };
}

// The archive must open, or the test stops. Keys are copied into strings so the entries outlive
// the archive.
std::vector<DocEntry> doc_entries_of(const std::vector<uint8_t>& archive_bytes) {
  ArchiveRef a = or_die(open_archive_from_bytes(archive_bytes), "open");
  std::vector<DocEntry> entries;
  for (uint64_t i = 0; i < a->doc_count(); ++i) {
    DocEntryRef e = a->doc_entries().entry(i);
    entries.push_back({std::string(e.key), e.grapheme_count, e.content_hash, e.record_offset, e.record_length});
  }
  return entries;
}

// No bounds check: the region must lie within `bytes`.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, const Region& region) {
  auto first = bytes.begin() + static_cast<ptrdiff_t>(region.offset);
  return std::vector<uint8_t>(first, first + static_cast<ptrdiff_t>(region.length));
}

std::vector<uint8_t> dictionary_zstd_refuses() {
  std::vector<uint8_t> bytes(64, 0xFF);
  const uint8_t head[] = {0x37, 0xA4, 0x30, 0xEC, 1, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  return bytes;
}

// The ASSERTs return only from this helper. Kinds are compared by name so a mismatch prints
// readable names.
void expect_archive_error(const Status& status, ArchiveErrorKind kind, std::string_view payload) {
  ASSERT_FALSE(status.ok()) << "expected " << payload;
  std::optional<ArchiveError> e = archive_error_of(status);
  ASSERT_TRUE(e.has_value()) << status.message();
  EXPECT_EQ(archive_error_kind_name(e->kind()), archive_error_kind_name(kind)) << e->payload();
  EXPECT_EQ(e->payload(), payload);
}

// The same name maps to the same path and overwrites it. The stream is checked after close, so a
// failed write or close is also caught.
std::string write_temp_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = ::testing::TempDir() + "sorvane_reader_" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) invariant_failed("cannot write test file " + path);
  return path;
}

}  // namespace sorvane::archive::fixture
