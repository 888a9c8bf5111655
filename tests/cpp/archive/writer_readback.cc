/*
 * Loads an archive file into an 8-aligned buffer and rebuilds its tables through the format
 * readers, so writer tests can inspect what was written. read_back reads the header first, then
 * the trailer, whose regions locate the document table, bundle table, sort index and optional
 * metadata. expect_tables_fit then checks how those pieces lie in the file. with_document uses the
 * loaded tables to find a document's record and its bundle's string block, and passes a view of
 * that document to a callback. ScratchDir and dir_entries handle the temporary files the tests
 * write.
 */
#include "writer_readback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>

#include "archive/archived_document.h"
#include "archive/bundle_strings.h"
#include "archive/doc_record.h"
#include "archive/framed_text.h"
#include "archive/structural_check.h"

namespace sorvane::archive::readback {

FileBytes::FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  // When the file cannot be opened, tellg returns -1; the max clamps that to a size of 0 and an
  // empty buffer instead of a huge unsigned size.
  size_ = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  in.seekg(0);
  // Rounds up to whole 64-bit words so the byte view starts 8-aligned. A 13-byte file takes (13 +
  // 7) / 8 = 2 words, and the 3 bytes past size_ stay zero from resize.
  words_.resize((size_ + 7) / 8);
  in.read(reinterpret_cast<char*>(words_.data()), static_cast<std::streamsize>(size_));
}

std::span<const uint8_t> ReadBack::region(const Region& r) const {
  return file.bytes().subspan(static_cast<size_t>(r.offset), static_cast<size_t>(r.length));
}

// Linear search for the bundle whose half-open range [first_doc, first_doc + doc_count) holds doc.
// With first_doc 1000 and doc_count 1000, documents 1000 to 1999 match. The sum is taken in 64
// bits. Throws out_of_range when no bundle covers doc.
const BundleEntry& ReadBack::bundle_of(uint64_t doc) const {
  for (const BundleEntry& b : bundles) {
    if (doc >= b.first_doc && doc < uint64_t{b.first_doc} + b.doc_count) return b;
  }
  throw std::out_of_range("no bundle holds document " + std::to_string(doc));
}

namespace {

// The ASSERTs here only return from this function, so a failed record or block stops the remaining
// checks but read_back still stores the archive.
void expect_tables_fit(const ReadBack& a) {
  const Trailer& t = a.trailer;
  // Regions 3 to 8 in file order, each 8-aligned, the trailer right after
  // the sort index and last in the file.
  const Region order[] = {t.dictionary, t.metadata, t.doc_table, t.bundle_table, t.sort_index};
  // Each region must start at or after the end of the one before it, beginning after the header:
  // gaps are allowed, overlaps are not.
  uint64_t at = kHeaderSize;
  for (const Region& r : order) {
    EXPECT_EQ(r.offset % 8, 0u);
    EXPECT_GE(r.offset, at);
    at = r.offset + r.length;
  }
  // The last region plus the trailer must end exactly at the end of the file.
  EXPECT_EQ(at + kTrailerSize, a.file.bytes().size());
  EXPECT_EQ(t.doc_count, a.docs.size());
  EXPECT_EQ(t.bundle_count, a.bundles.size());

  // Bundles tile the documents in order; each bundle's records come in
  // document order before its block, and nothing overlaps.
  uint64_t next_doc = 0;
  // file_at is the end of the last record or block seen, so each must start at or after it; a
  // bundle's records therefore precede its block.
  uint64_t file_at = kHeaderSize;
  for (const BundleEntry& b : a.bundles) {
    EXPECT_EQ(b.first_doc, next_doc);
    EXPECT_GE(b.doc_count, 1u);
    EXPECT_LE(b.doc_count, kDocumentsPerBundle);
    // The d < docs.size() bound keeps a bundle that claims more documents than the table holds
    // from indexing past docs; the next_doc check after the loop reports that mismatch.
    for (uint64_t d = b.first_doc; d < uint64_t{b.first_doc} + b.doc_count && d < a.docs.size(); ++d) {
      EXPECT_GE(a.docs[d].record_offset, file_at) << "document " << d;
      file_at = a.docs[d].record_offset + a.docs[d].record_length;
      // Each record must parse at its recorded place and repeat the key, content hash and grapheme
      // count that the document table holds for it.
      Result<DocumentRecordView> record =
          document_blob_checked(a.file.bytes(), a.docs[d].record_offset, a.docs[d].record_length);
      ASSERT_TRUE(record.ok()) << record.status().message();
      EXPECT_EQ(record->key(), a.docs[d].key);
      EXPECT_EQ(record->content_hash(), a.docs[d].content_hash);
      EXPECT_EQ(record->grapheme_count(), a.docs[d].grapheme_count);
    }
    EXPECT_GE(b.block_offset, file_at);
    EXPECT_EQ(b.block_offset % 8, 0u);
    file_at = b.block_offset + b.block_length;
    Result<std::span<const uint8_t>> block = bundle_block_bytes(a.file.bytes(), b.block_offset, b.block_length);
    ASSERT_TRUE(block.ok()) << block.status().message();
    // Checked against the bundle's document count. A failure here is non-fatal, so later bundles
    // are still checked.
    Result<BundleStringsView> checked = check_bundle_block(*block, b.doc_count);
    EXPECT_TRUE(checked.ok()) << checked.status().message();
    next_doc += b.doc_count;
  }
  EXPECT_EQ(next_doc, a.docs.size());
  // All bundle data ends before the dictionary, the first table region.
  EXPECT_LE(file_at, t.dictionary.offset);
  // The stored sort index must equal the order sort_doc_order derives from the loaded documents.
  EXPECT_EQ(a.sort_index, sort_doc_order(a.docs));
}

}  // namespace

void read_back(const std::filesystem::path& path, std::optional<ReadBack>& out) {
  // Cleared first, so when a fatal assertion below returns early out stays empty, and callers such
  // as keys_of see no archive.
  out.reset();
  ReadBack a{FileBytes(path), {}, {}, {}, {}, {}};
  ASSERT_TRUE(check_file_header(a.file.bytes()).ok());
  Result<Trailer> trailer = read_trailer(a.file.bytes());
  ASSERT_TRUE(trailer.ok()) << trailer.status().message();
  a.trailer = *trailer;
  Result<std::vector<DocEntry>> docs = load_doc_table(a.region(a.trailer.doc_table));
  ASSERT_TRUE(docs.ok()) << docs.status().message();
  a.docs = std::move(docs).value();
  Result<std::vector<BundleEntry>> bundles = load_bundle_table(a.region(a.trailer.bundle_table));
  ASSERT_TRUE(bundles.ok()) << bundles.status().message();
  a.bundles = std::move(bundles).value();
  std::optional<std::span<const uint32_t>> order = checked_sort_index(a.region(a.trailer.sort_index));
  ASSERT_TRUE(order.has_value());
  a.sort_index.assign(order->begin(), order->end());
  // Metadata is optional: a zero-length region leaves meta empty. It is loaded after the document
  // table because it takes docs.size() as its row count.
  if (a.trailer.metadata.length != 0) {
    Result<MetaTable> meta = load_meta_table(a.region(a.trailer.metadata), a.docs.size());
    ASSERT_TRUE(meta.ok()) << meta.status().message();
    a.meta = std::move(meta).value();
  }
  expect_tables_fit(a);
  // Stored even when expect_tables_fit failed a check, so the test reports the failure and can
  // still inspect the archive.
  out.emplace(std::move(a));
}

void with_document(const ReadBack& a, uint64_t doc, const std::function<void(const dom::DomView&)>& use) {
  // at throws for an index past the document table, and bundle_of throws when no bundle holds the
  // document.
  const DocEntry& entry = a.docs.at(doc);
  const BundleEntry& bundle = a.bundle_of(doc);
  Result<DocumentRecordView> record = document_blob_checked(a.file.bytes(), entry.record_offset, entry.record_length);
  ASSERT_TRUE(record.ok()) << record.status().message();
  Result<std::span<const uint8_t>> block = bundle_block_bytes(a.file.bytes(), bundle.block_offset, bundle.block_length);
  ASSERT_TRUE(block.ok()) << block.status().message();
  Result<BundleStringsView> strings = check_bundle_block(*block, bundle.doc_count);
  ASSERT_TRUE(strings.ok()) << strings.status().message();
  // Frames are indexed within the bundle, so document 1005 in a bundle starting at 1000 uses frame
  // set 5.
  FrameRange frames = document_frame_range(*strings, doc - bundle.first_doc);
  FrameCells cells(frames.comp_ends.size() - 1);
  FramedDocumentText text(FramedTextParts{strings->text, frames.comp_ends, frames.raw_ends, nullptr, &cells, 0});
  // The view reads from the locals text and cells and from the file buffer, so use must not keep
  // it past this call.
  use(dom_view_from_archived(record->bytes, record->archived_document(), dom::StringSource::framed(&text)));
}

ScratchDir::ScratchDir() {
  // Gives each ScratchDir in one process a distinct suffix, even if the random part repeats.
  static int counter = 0;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "sorvane_writer_";
  // Outside a running test current_test_info is null, and the test-name part is left out.
  if (test != nullptr) name += std::string(test->test_suite_name()) + "_" + test->name() + "_";
  // Two test programs may run at once; a random part keeps them apart.
  name += std::to_string(std::random_device{}()) + "_" + std::to_string(counter++);
  // Parameterized test names contain '/', which would otherwise create nested paths.
  std::replace(name.begin(), name.end(), '/', '_');
  path_ = std::filesystem::temp_directory_path() / name;
  // Clears any leftover directory of the same name, so the test starts with an empty directory.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> keys_of(const std::filesystem::path& path) {
  std::optional<ReadBack> archive;
  // An unreadable archive leaves archive empty, which gives no keys; the fatal failure read_back
  // set stays on the test.
  read_back(path, archive);
  std::vector<std::string> keys;
  if (archive) {
    for (const DocEntry& e : archive->docs) keys.push_back(e.key);
  }
  return keys;
}

std::vector<std::string> dir_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // A missing path or a plain file gives no names instead of a throw from directory_iterator.
  if (!std::filesystem::is_directory(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorted because directory_iterator yields entries in no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sorvane::archive::readback
