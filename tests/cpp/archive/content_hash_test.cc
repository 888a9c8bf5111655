// The content hash: the worked example, independence from how the stream is
// cut, and the values of a few documents, fixed because archives store them.
// The expected values come from tools/content_hash_model.py, a separate
// implementation of the hash and of the stores it runs over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/content_hash.h"
#include "archive/doc_record.h"
#include "archive_fixture.h"

namespace sorvane::archive {
namespace {

std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(ContentHash, WorkedExample) { EXPECT_EQ(content_hash_bytes(bytes_of("abc")), 0x80796D63C232ED86ull); }

std::string hundred_bytes() {
  std::string s;
  for (int i = 0; i < 100; ++i) s += static_cast<char>(i * 37 + 11);
  return s;
}

// Twelve whole words and a tail: the lane rotation, checked against the
// value of tools/content_hash_model.py.
TEST(ContentHash, WholeWordsAndTail) {
  EXPECT_EQ(content_hash_bytes(bytes_of(hundred_bytes())), 0x16826333ABF5929Aull);
}

// Words are taken four at a time when a piece holds that many: pieces that
// start inside a word, at any lane, and streams that end at any lane.
TEST(ContentHash, FeedingInPiecesChangesNothing) {
  std::string stream = hundred_bytes() + hundred_bytes() + hundred_bytes();
  for (size_t length : {0u, 7u, 8u, 9u, 31u, 32u, 33u, 100u, 255u, 256u, 300u}) {
    std::span<const uint8_t> all = bytes_of(std::string_view(stream).substr(0, length));
    uint64_t whole = content_hash_bytes(all);
    for (size_t piece : {1u, 3u, 5u, 8u, 13u, 40u, 67u, 129u}) {
      SCOPED_TRACE(::testing::Message() << length << " bytes in pieces of " << piece);
      ContentHasher h;
      for (size_t at = 0; at < all.size(); at += piece) h.write(all.subspan(at, std::min(piece, all.size() - at)));
      EXPECT_EQ(h.finish(), whole);
    }
  }
}

// More extended names than the table has slots, so two elements go to the
// side map (hashed as six bytes each, without the stored padding).
std::string side_map_page() {
  std::string html;
  for (int i = 0; i < 64; ++i) html += "<x" + std::to_string(i) + "></x" + std::to_string(i) + ">";
  return html + "<x63></x63><x0></x0>";
}

TEST(ContentHash, FixedDocumentValues) {
  struct Case {
    std::string html;
    uint64_t hash;
  } cases[] = {
      // Values of tools/content_hash_model.py (the empty one also worked out
      // by hand from its 128-byte stream).
      {"", 0x1CBAA988F8F72C9Bull},
      {"<p class=\"a b\" id=x>Hello <b>world</b></p><!-- note -->", 0x6D4343457C3DAB65ull},
      {"<!DOCTYPE html><html><head><title>T</title></head><body><my-widget data-k=\"v\">x</my-widget></body></html>",
       0x922D7AB4E41E1841ull},
      {side_map_page(), 0x871EBBD479CD31F9ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    dom::DomDocument parsed = fixture::parse_or_die(c.html);
    if (c.html == side_map_page()) {
      ASSERT_EQ(parsed.ext_tags.side_map.size(), 2u);
    }
    PreparedDocument doc = prepare_document("key", std::move(parsed));
    EXPECT_EQ(doc.content_hash, c.hash) << std::hex << "0x" << doc.content_hash;
  }
}

TEST(ContentHash, EmptyDocumentHashesFifteenFields) {
  PreparedDocument prepared = prepare_document("k", fixture::parse_or_die(""));
  // Flag 0, fifteen-byte root record, then fourteen zero counts.
  ContentHasher h;
  h.write_u8(0);
  h.write_u64(15);
  h.write(prepared.document.nodes.bytes());
  for (int i = 0; i < 13; ++i) h.write_u64(0);
  EXPECT_EQ(prepared.content_hash, h.finish());
}

TEST(ContentHash, KeyIsNotHashed) {
  const char* html = "<div>same</div>";
  EXPECT_EQ(prepare_document("one", fixture::parse_or_die(html)).content_hash,
            prepare_document("two", fixture::parse_or_die(html)).content_hash);
  EXPECT_NE(prepare_document("one", fixture::parse_or_die(html)).content_hash,
            prepare_document("one", fixture::parse_or_die("<div>sane</div>")).content_hash);
}

}  // namespace
}  // namespace sorvane::archive
