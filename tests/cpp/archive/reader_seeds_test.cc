// The seeds of the archive open fuzz target, written by the archive writer.
// Every run writes them to a temporary directory and reads them back; with
// SORVANE_UPDATE_FUZZ_SEEDS=1 in the environment they are also written to
// fuzz/corpus/archive_open_fuzz/, ready to commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/archive_writer.h"
#include "archive/mapped_archive.h"
#include "archive_fixture.h"
#include "reader_fixture.h"

namespace sorvane::archive {
namespace {

namespace fs = std::filesystem;

// The row is used only when the seed carries metadata.
struct SeedDoc {
  std::string key;
  std::string html;
  MetaRow row;
};

// One seed archive: its documents, the flush interval and whether a four-column table is written.
struct Seed {
  const char* name;
  std::vector<SeedDoc> docs;
  size_t flush_every;  // documents per bundle
  bool with_meta;
};

// long_text is three paragraphs of 9,000 copies of 'k', 'l' and 'm', 27,000 text bytes in one
// document.
std::vector<Seed> seeds() {
  std::string long_text;
  for (int p = 0; p < 3; ++p) long_text += "<p>" + std::string(9'000, static_cast<char>('k' + p)) + "</p>";
  MetaRow full = {MetaValue(std::string_view("title")), MetaValue(int64_t{-3}), MetaValue(0.25), MetaValue(true)};
  MetaRow sparse = {std::nullopt, MetaValue(int64_t{9}), std::nullopt, MetaValue(false)};
  return {
      {"empty", {}, 1, false},
      {"one_bundle",
       {{"a", "<p class='x y'>one <b>two</b></p><!-- c -->", {}},
        {"b", "<div id=d><a href='/x'>link</a></div>", {}},
        {"aa", "<ul><li>1<li>2</ul>tail", {}}},
       10,
       false},
      {"two_bundles_meta",
       {{"sixteen-bytes-ok", "<table><tr><td>1<td>2</table>", full},
        {"seventeen-bytes!!", "", null_meta_row(4)},
        {"\xC3\xA9t\xC3\xA9-caf\xC3\xA9-long-key", "<svg><circle r=1 /></svg><math><mi>x</mi></math>", sparse},
        {"e\xCC\x81", "<!DOCTYPE html><title>t</title><custom-el data-x=1>c</custom-el>", full}},
       2,
       true},
      {"many_frames", {{"long", long_text, {}}}, 1, false},
  };
}

// Reads the whole file; a file that cannot be opened yields no bytes.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds each document through the writer and flushes a bundle after every flush_every documents.
// Documents added after the last flush go to finish_archive. Returns the finished file's bytes, or
// none if the writer could not be created.
std::vector<uint8_t> write_seed(const Seed& seed, const std::string& path) {
  Result<ArchiveWriter> writer = create_archive_writer(path);
  if (!writer.ok()) ADD_FAILURE() << writer.status().message();
  if (!writer.ok()) return {};
  std::optional<MetaTableBuilder> meta;
  if (seed.with_meta) meta.emplace(fixture::four_type_schema());
  for (size_t i = 0; i < seed.docs.size(); ++i) {
    const SeedDoc& d = seed.docs[i];
    Result<bool> added = writer_add_parsed(*writer, prepare_document(d.key, fixture::parse_or_die(d.html)));
    EXPECT_TRUE(added.ok() && *added) << d.key;
    if (meta) {
      EXPECT_TRUE(meta->append_row(d.row).ok());
    }
    // With flush_every 2 and four documents, flushes follow documents 2 and 4; with 10 and three
    // documents, none happens here.
    if ((i + 1) % seed.flush_every == 0) {
      EXPECT_TRUE(flush_bundle(*writer).ok());
    }
  }
  // The columns are handed over before finishing, once every row is appended.
  if (meta) set_meta_columns(*writer, std::move(*meta).finish());
  Status finished = finish_archive(std::move(writer).value());
  EXPECT_TRUE(finished.ok()) << finished.message();
  return read_file(path);
}

TEST(ArchiveOpenSeeds, WrittenByTheWriterAndReadBack) {
  const char* update = std::getenv("SORVANE_UPDATE_FUZZ_SEEDS");
  fs::path corpus = fs::path(SORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "archive_open_fuzz";
  if (update != nullptr && std::string(update) == "1") fs::create_directories(corpus);
  for (const Seed& seed : seeds()) {
    SCOPED_TRACE(seed.name);
    std::string path = ::testing::TempDir() + "sorvane_seed_" + seed.name + ".sorvane";
    std::vector<uint8_t> bytes = write_seed(seed, path);
    // The temporary file goes as soon as its bytes are in memory; the checks run on the bytes.
    fs::remove(path);
    ASSERT_FALSE(bytes.empty());
    // Under 8,192 bytes, as the seeds are committed and mutated.
    EXPECT_LT(bytes.size(), 8'192u);  // small enough to commit and to mutate
    Result<ArchiveRef> a = open_archive_from_bytes(bytes);
    ASSERT_TRUE(a.ok()) << a.status().message();
    ASSERT_EQ((*a)->doc_count(), seed.docs.size());
    EXPECT_EQ((*a)->has_metadata(), seed.with_meta);
    for (uint64_t i = 0; i < seed.docs.size(); ++i) {
      Result<ArchiveDocument> d = open_document(*a, i);
      ASSERT_TRUE(d.ok()) << d.status().message();
      EXPECT_EQ(document_key(*d), seed.docs[i].key);
      // Compares the framed view of each document with a fresh parse of its HTML.
      fixture::expect_same_document(document_dom_view_framed(*d), fixture::parse_or_die(seed.docs[i].html));
    }
    // Only the exact value "1" writes the corpus; other values leave it untouched.
    if (update != nullptr && std::string(update) == "1") {
      std::ofstream out(corpus / (std::string(seed.name) + ".sorvane"), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

}  // namespace
}  // namespace sorvane::archive
