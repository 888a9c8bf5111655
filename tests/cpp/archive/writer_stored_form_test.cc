// The builder keeps each document in its stored form (record bytes and
// compressed frames) until it writes. The file it writes must be byte for
// byte the one of documents streamed through the writer one by one, and the
// one this program has always written: the pinned digest below was taken
// from the writer that kept the document model instead.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/buffered_builder.h"
#include "archive/content_hash.h"
#include "archive/format.h"
#include "archive_fixture.h"
#include "corpus_pages.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using readback::FileBytes;
using readback::ScratchDir;

struct KeyedPage {
  std::string key;
  std::string html;
};

// Deterministic pages of 0 to 39 paragraphs of about 500 bytes, so some texts
// take several frames; with comments, classes, attributes and more extended
// tag names than the table holds. tools/stored_form_pages.py makes the same.
std::string synthetic_page(int i) {
  std::string html = "<!DOCTYPE html><title>t" + std::to_string(i) + "</title><div class=\"a" +
                     std::to_string(i % 7) + " b\" id=d" + std::to_string(i) + ">";
  for (int p = 0; p < i % 40; ++p) {
    html += "<p data-n=" + std::to_string(p) + ">";
    for (int k = 0; k < 100; ++k) html += "w" + std::to_string((i * 131 + p * 17 + k * 7) % 997) + " ";
    html += "</p><!-- c" + std::to_string(p) + " -->";
  }
  const std::string tag = "x-el" + std::to_string(i % 80);
  return html + "<" + tag + "></" + tag + "></div>";
}

std::vector<KeyedPage> synthetic_pages(int count) {
  std::vector<KeyedPage> pages;
  for (int i = 0; i < count; ++i) pages.push_back({"doc" + std::to_string(i), synthetic_page(i)});
  return pages;
}

void build(const std::vector<KeyedPage>& pages, const std::string& path) {
  BufferedBuilder builder;
  for (const KeyedPage& p : pages) builder_add(builder, p.key, fixture::parse_or_die(p.html));
  Status written = write_new_archive(std::move(builder), path);
  ASSERT_TRUE(written.ok()) << written.message();
}

// Through writer_add_parsed, which stores each document on the calling thread.
void stream(const std::vector<KeyedPage>& pages, const std::string& path) {
  Result<ArchiveWriter> writer = create_archive_writer(path);
  ASSERT_TRUE(writer.ok()) << writer.status().message();
  uint64_t added = 0;
  for (const KeyedPage& p : pages) {
    Result<bool> r = writer_add_parsed(*writer, prepare_document(p.key, fixture::parse_or_die(p.html)));
    ASSERT_TRUE(r.ok()) << r.status().message();
    if (++added % kDocumentsPerBundle == 0) {
      ASSERT_TRUE(flush_bundle(*writer).ok());
    }
  }
  Status finished = finish_archive(std::move(writer).value());
  ASSERT_TRUE(finished.ok()) << finished.message();
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  FileBytes file(path);
  return {file.bytes().begin(), file.bytes().end()};
}

void expect_builder_matches_writer(const std::vector<KeyedPage>& pages) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(build(pages, dir.file("built.sorvane")));
  ASSERT_NO_FATAL_FAILURE(stream(pages, dir.file("streamed.sorvane")));
  EXPECT_EQ(bytes_of(dir.file("built.sorvane")), bytes_of(dir.file("streamed.sorvane")));
}

TEST(WriterStoredForm, BuilderWritesWhatTheWriterStreams) {
  // 2,100 documents: two full bundles and a partial one.
  expect_builder_matches_writer(synthetic_pages(2100));
}

TEST(WriterStoredForm, CorpusPagesTooBuilderWritesWhatTheWriterStreams) {
  const std::vector<test_corpus::Page> corpus = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(corpus);
  std::vector<KeyedPage> pages;
  for (const auto& [name, html] : corpus) pages.push_back({name, html});
  expect_builder_matches_writer(pages);
}

TEST(WriterStoredForm, FileBytesAreUnchanged) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(build(synthetic_pages(2100), dir.file("a.sorvane")));
  std::vector<uint8_t> file = bytes_of(dir.file("a.sorvane"));
  EXPECT_EQ(file.size(), 6267056u);
  EXPECT_EQ(content_hash_bytes(file), 0xAD9C2380570D9FDCull) << std::hex << "0x" << content_hash_bytes(file);
}

}  // namespace
}  // namespace sorvane::archive
