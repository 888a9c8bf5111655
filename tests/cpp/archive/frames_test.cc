// Frame planning, compression and decoding (with the size mends), bundle
// string blocks and the framed text source with its decode-once cells.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "archive/bundle_strings.h"
#include "archive/errors.h"
#include "archive/framed_text.h"
#include "archive/frames.h"
#include "archive_fixture.h"
#include "common/invariant.h"
#include "reader_fixture.h"

namespace sorvane::archive {
namespace {

using Bytes = std::vector<uint8_t>;
using dom::TextSpan;

// Views the string's bytes in place, with no copy.
std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Lays spans end to end from 0. For example, {10, 20, 30} gives [0,10), [10,30) and [30,60).
std::vector<TextSpan> back_to_back(std::initializer_list<uint32_t> lengths) {
  std::vector<TextSpan> spans;
  uint32_t at = 0;
  for (uint32_t n : lengths) {
    spans.push_back({at, at + n});
    at += n;
  }
  return spans;
}

TEST(PlanFrames, Cuts) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    uint32_t length;
    std::vector<uint32_t> ends;
  } cases[] = {
      {"no text", {}, 0, {}},
      {"text outside every span", {}, 40, {40}},
      {"short document", back_to_back({10, 20, 30}), 60, {60}},
      {"nodes of 10,000 bytes", back_to_back({10'000, 10'000, 10'000, 10'000, 10'000}), 50'000,
       {20'000, 40'000, 50'000}},
      {"one long node", back_to_back({100'000}), 100'000, {100'000}},
      {"exactly 16,384", back_to_back({16'384, 5}), 16'389, {16'384, 16'389}},
      {"one byte short", back_to_back({16'383, 5}), 16'388, {16'388}},
      {"tail after the last span", back_to_back({20'000}), 20'010, {20'000, 20'010}},
      {"spans given out of order", {{20'000, 40'000}, {0, 20'000}}, 40'000, {20'000, 40'000}},
  };
  // Taken together the cases pin the rule: a frame is cut at a span end once it holds at least
  // 16,384 bytes. For five 10,000-byte nodes, 20,000 ≥ 16,384 gives a cut at 20,000, then at
  // 40,000, and the last 10,000 bytes form their own frame. A single long span is never split,
  // spans are taken in text order whatever order they are given in, and text with no spans becomes
  // one frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_frames(c.spans, c.length), c.ends);
  }
}

std::string sample_text(size_t n) {
  std::string s;
  // Words numbered i·7919 mod 1000, so the text varies instead of repeating a single token. The
  // result is cut to exactly n bytes.
  for (size_t i = 0; s.size() < n; ++i) s += "word" + std::to_string(i * 7919 % 1000) + " ";
  s.resize(n);
  return s;
}

TEST(Frames, CompressAndDecodeRoundTrip) {
  std::string text = sample_text(50'000);
  std::vector<uint32_t> raw_ends = {20'000, 20'000, 45'000, 50'000};  // an empty frame in the middle
  Result<FrameCompressor> c = new_frame_compressor();
  ASSERT_TRUE(c.ok());
  Result<CompressedFrames> frames = compress_frames(*c, text, raw_ends);
  ASSERT_TRUE(frames.ok());
  ASSERT_EQ(frames->comp_ends.size(), 4u);
  EXPECT_EQ(frames->comp_ends[0], frames->comp_ends[1]);  // nothing compressed for the empty frame
  EXPECT_EQ(frames->comp_ends.back(), frames->bytes.size());
  uint32_t c0 = 0, r0 = 0;
  std::string joined;
  // Frame k covers compressed bytes [comp_ends[k-1], comp_ends[k]) and raw bytes [raw_ends[k-1],
  // raw_ends[k]). Decoding each frame with its raw length and joining the results must rebuild the
  // text, the empty second frame included.
  for (size_t k = 0; k < raw_ends.size(); ++k) {
    std::span<const uint8_t> frame(frames->bytes.data() + c0, frames->comp_ends[k] - c0);
    joined += decode_frame(frame, raw_ends[k] - r0, nullptr);
    c0 = frames->comp_ends[k];
    r0 = raw_ends[k];
  }
  EXPECT_EQ(joined, text);
}

// The message must start with "corrupt string frame" and contain detail. An empty detail is always
// found, so for those cases only the prefix is checked.
void expect_corrupt(const std::function<void()>& f, std::string_view detail) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const InvariantError& e) {
    std::string what = e.what();
    EXPECT_EQ(what.rfind("corrupt string frame", 0), 0u) << what;
    EXPECT_NE(what.find(detail), std::string::npos) << what;
  }
}

TEST(Frames, RecordedSizeMustMatchTheFrame) {
  std::string text = sample_text(3'000);
  Result<FrameCompressor> c = new_frame_compressor();
  uint32_t end = 3'000;
  Bytes frame = compress_frames(*c, text, {&end, 1})->bytes;
  struct Case {
    const char* name;
    Bytes compressed;
    uint32_t recorded;
    std::string detail;
  } cases[] = {
      {"recorded short", frame, 2'999, "frame holds 3000 bytes, recorded size is 2999"},
      {"recorded long", frame, 3'001, "recorded size is 3001"},
      // Refused from the frame header, before a 4 GiB buffer is made.
      {"size table asks for 4 GiB", frame, UINT32_MAX, "recorded size is 4294967295"},
      {"empty frame with a size", {}, 10, "empty frame recorded as 10 bytes"},
      {"not zstd", Bytes(20, 0x41), 20, "not a zstd frame"},
      {"cut short", Bytes(frame.begin(), frame.end() - 3), 3'000, ""},
  };
  // Each case pairs frame bytes with a recorded raw size. Every mismatch, or bytes that are not a
  // whole zstd frame, must end in an InvariantError rather than a wrong string.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    expect_corrupt([&] { decode_frame(k.compressed, k.recorded, nullptr); }, k.detail);
  }
  // Empty input is accepted only when the recorded size is zero.
  EXPECT_EQ(decode_frame({}, 0, nullptr), "");
}

TEST(Frames, Dictionary) {
  // Empty dictionary bytes load as a null pointer, meaning frames are decoded with no dictionary.
  ASSERT_TRUE(load_dictionary({}).ok());
  EXPECT_EQ(*load_dictionary({}), nullptr);
  std::string dict_text = sample_text(4'000);
  Result<std::shared_ptr<const DecompressionDictionary>> loaded = load_dictionary(bytes_of(dict_text));
  ASSERT_TRUE(loaded.ok());
  std::shared_ptr<const DecompressionDictionary> dict = *loaded;
  ASSERT_NE(dict, nullptr);
  // A region with zstd's dictionary magic and damaged tables is refused as
  // bad input, not as a broken invariant.
  Result<std::shared_ptr<const DecompressionDictionary>> refused = load_dictionary(fixture::dictionary_zstd_refuses());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(archive_error_of(refused.status())->kind(), ArchiveErrorKind::kValidate);
  EXPECT_EQ(archive_error_of(refused.status())->payload(), "zstd returned null pointer when creating dict");
  // Frames compressed with the dictionary are decoded with the dictionary loaded separately from
  // the same bytes.
  Result<FrameCompressor> c = new_frame_compressor(bytes_of(dict_text));
  ASSERT_TRUE(c.ok());
  std::string text = sample_text(5'000);
  uint32_t end = 5'000;
  Result<CompressedFrames> frames = compress_frames(*c, text, {&end, 1});
  ASSERT_TRUE(frames.ok());
  EXPECT_EQ(decode_frame(frames->bytes, 5'000, dict.get()), text);
}

// ---- bundle string blocks ----

TEST(BundleStrings, AppendingDocuments) {
  // Each table starts with a 0 entry, so document and frame ranges can be read as differences of
  // neighbouring entries.
  BundleStrings b = new_bundle_strings(4);
  EXPECT_EQ(b.comp_ends, std::vector<uint32_t>{0});
  EXPECT_EQ(b.raw_ends, std::vector<uint32_t>{0});
  EXPECT_EQ(b.doc_frames, std::vector<uint32_t>{0});
  const uint8_t three[] = {1, 2, 3, 4, 5, 6};
  uint32_t comp3[] = {2, 4, 6}, raw3[] = {100, 200, 250};
  uint32_t comp1[] = {3}, raw1[] = {7};
  ASSERT_TRUE(append_document_strings(b, three, comp3, raw3).ok());
  ASSERT_TRUE(append_document_strings(b, {}, {}, {}).ok());  // no text
  ASSERT_TRUE(append_document_strings(b, {three, 3}, comp1, raw1).ok());
  // Appended ends are shifted by the running totals. The third document's 3 compressed bytes
  // become end 6 + 3 = 9 and its 7 raw bytes become 250 + 7 = 257. The empty document adds no
  // frame, so doc_frames repeats 3.
  EXPECT_EQ(b.doc_frames, (std::vector<uint32_t>{0, 3, 3, 4}));
  EXPECT_EQ(b.comp_ends, (std::vector<uint32_t>{0, 2, 4, 6, 9}));
  EXPECT_EQ(b.raw_ends, (std::vector<uint32_t>{0, 100, 200, 250, 257}));

  Bytes bytes = serialize_bundle_strings(b).value();
  Result<BundleStringsView> view = check_bundle_block(bytes, 3);
  ASSERT_TRUE(view.ok()) << view.status().message();
  EXPECT_EQ(view->text.size(), 9u);
  // A document's range includes the end just before its first frame as its start, which is why
  // document 2's range begins at 6 and 250. Document 1 has no frames, so its range is that single
  // boundary, 250.
  FrameRange r = document_frame_range(*view, 2);
  EXPECT_EQ(r.comp_ends, (std::vector<uint32_t>{6, 9}));
  EXPECT_EQ(r.raw_ends, (std::vector<uint32_t>{250, 257}));
  EXPECT_EQ(document_frame_range(*view, 1).raw_ends, std::vector<uint32_t>{250});
}

TEST(BundleStrings, EndsThatWouldWrapAreRefused) {
  const uint8_t five[] = {1, 2, 3, 4, 5};
  uint32_t comp[] = {5}, raw[] = {5};
  struct Case {
    const char* name;
    uint32_t comp_base, raw_base;
    bool ok;
  } cases[] = {
      {"fits exactly", UINT32_MAX - 5, UINT32_MAX - 5, true},
      {"compressed text wraps", UINT32_MAX - 4, 0, false},
      {"raw text wraps", 0, UINT32_MAX - 4, false},
  };
  // 5 bytes on a base of UINT32_MAX − 5 end at exactly UINT32_MAX. One more byte of base wraps a
  // uint32. The refusal must leave the ends and the text untouched, so nothing is appended
  // halfway.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BundleStrings b = new_bundle_strings(1);
    b.comp_ends.push_back(c.comp_base);
    b.raw_ends.push_back(c.raw_base);
    b.doc_frames.push_back(1);
    BundleStrings before = b;
    Status s = append_document_strings(b, five, comp, raw);
    EXPECT_EQ(s.ok(), c.ok);
    if (c.ok) continue;
    EXPECT_EQ(archive_error_of(s)->kind(), ArchiveErrorKind::kSerialize);
    EXPECT_EQ(b.comp_ends, before.comp_ends);
    EXPECT_EQ(b.raw_ends, before.raw_ends);
    EXPECT_EQ(b.text, before.text);
  }
  // A BundleStrings not made by new_bundle_strings is a broken invariant, thrown as
  // InvariantError, not a returned Status.
  BundleStrings broken;
  try {
    (void)append_document_strings(broken, {}, {}, {});
    ADD_FAILURE() << "no error";
  } catch (const InvariantError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("sentinel", 0), 0u);
  }
}

TEST(BundleStrings, MalformedTablesAreRefused) {
  // Two frames, of 3 and 1 compressed bytes, holding 10 and 2 raw bytes, both belonging to one
  // document. Each edit breaks one rule. Serializing still succeeds, so the refusal must come from
  // the check when the block is read.
  auto base = [] {
    BundleStrings b = new_bundle_strings(2);
    b.text = {1, 2, 3, 4};
    b.comp_ends = {0, 3, 4};
    b.raw_ends = {0, 10, 12};
    b.doc_frames = {0, 2};
    return b;
  };
  const std::string malformed = "bundle string block has a malformed offset table";
  struct Case {
    const char* name;
    void (*edit)(BundleStrings&);
    uint64_t docs;
    std::string error;  // empty: accepted
  } cases[] = {
      {"well formed", [](BundleStrings&) {}, 1, ""},
      {"last end one short of the text", [](BundleStrings& b) { b.comp_ends.back() = 3; }, 1, malformed},
      {"end tables of different lengths", [](BundleStrings& b) { b.raw_ends.pop_back(); }, 1, malformed},
      {"no frame ends at all",
       [](BundleStrings& b) {
         b.comp_ends.clear();
         b.raw_ends.clear();
       },
       1, malformed},
      {"no doc frames", [](BundleStrings& b) { b.doc_frames.clear(); }, 0, malformed},
      {"raw ends not from 0", [](BundleStrings& b) { b.raw_ends[0] = 1; }, 1, malformed},
      {"raw ends decrease", [](BundleStrings& b) { b.raw_ends[1] = 13; }, 1, malformed},
      {"frame count disagrees", [](BundleStrings& b) { b.doc_frames.back() = 1; }, 1, malformed},
      {"two documents in the entry, one in the block", [](BundleStrings&) {}, 2,
       "bundle string block document count disagrees with its bundle descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BundleStrings b = base();
    c.edit(b);
    Bytes bytes = serialize_bundle_strings(b).value();
    Result<BundleStringsView> view = check_bundle_block(bytes, c.docs);
    if (c.error.empty()) {
      EXPECT_TRUE(view.ok());
    } else {
      ASSERT_FALSE(view.ok());
      EXPECT_EQ(archive_error_of(view.status())->payload(), c.error);
    }
  }
}

TEST(BundleStrings, BlockMustLieInTheFile) {
  Bytes file(100, 0);
  struct Case {
    uint64_t offset, length;
    std::string error;
  } cases[] = {
      {16, 84, ""},
      {UINT64_MAX, 1, "bundle data offset/len overflow"},
      {16, 85, "bundle string block lies outside the file"},
  };
  // offset + length must not wrap and must stay within the file: 16 + 84 = 100 fits, 16 + 85 = 101
  // does not, and UINT64_MAX + 1 wraps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Result<std::span<const uint8_t>> r = bundle_block_bytes(file, c.offset, c.length);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r->data(), file.data() + 16);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(archive_error_of(r.status())->payload(), c.error);
    }
  }
}

// ---- framed text ----

std::string paragraphs(std::initializer_list<std::pair<char, size_t>> runs) {
  // The text is only the letters. Five runs of 10,000 put letter k at bytes [10,000·k,
  // 10,000·(k+1)).
  std::string html;
  for (auto [letter, n] : runs) html += "<p>" + std::string(n, letter) + "</p>";
  return html;
}

class FramedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "long" holds 50,000 bytes, which the frame plan cuts at 20,000, 40,000 and 50,000. "short"
    // holds "hello" followed by the comment's "x" in one frame. "empty" holds no text.
    pages_ = {
        {"long", paragraphs({{'a', 10'000}, {'b', 10'000}, {'c', 10'000}, {'d', 10'000}, {'e', 10'000}})},
        {"short", "<p>hello</p><!--x-->"},
        {"empty", "<div></div>"},
    };
    stored_ = fixture::store_pages(pages_);
    Result<BundleStringsView> v = check_bundle_block(stored_.block, 3);
    ASSERT_TRUE(v.ok());
    block_ = *v;
  }

  fixture::OpenedDocument open(uint64_t doc) { return fixture::open_document(stored_.records[doc], block_, doc); }

  std::vector<std::pair<std::string, std::string>> pages_;
  fixture::StoredBundle stored_;
  BundleStringsView block_;
};

// 20,000 to 20,003 decodes only frame 1. 19,999 lies in frame 0 and 45,000 in frame 2, which
// brings the count to three fills.
TEST_F(FramedTextTest, ReadsFromTheFrameThatHoldsTheSpan) {
  fixture::OpenedDocument d = open(0);
  ASSERT_EQ(d.text->frame_count(), 3u);
  EXPECT_EQ(d.text->get(20'000, 20'003), "ccc");  // a boundary belongs to the frame that starts there
  EXPECT_FALSE(d.cells->filled(0));
  EXPECT_TRUE(d.cells->filled(1));
  EXPECT_EQ(d.text->get(19'999, 20'000), "b");
  EXPECT_EQ(d.text->get(45'000, 45'002), "ee");
  EXPECT_EQ(d.cells->fills(), 3u);
}

// Bytes 0 and 10,000 both lie in frame 0, so one fill. to_contiguous decodes the two remaining
// frames, and the later read reuses a cell that is already filled.
TEST_F(FramedTextTest, EachFrameDecodesOnce) {
  fixture::OpenedDocument d = open(0);
  d.text->get(0, 5);
  d.text->get(10'000, 10'005);
  EXPECT_EQ(d.cells->fills(), 1u);
  std::string all = d.text->to_contiguous();
  EXPECT_EQ(all.size(), 50'000u);
  EXPECT_EQ(d.cells->fills(), 3u);
  d.text->get(40'000, 40'001);
  EXPECT_EQ(d.cells->fills(), 3u);
}

TEST_F(FramedTextTest, ShortAndEmptyDocuments) {
  fixture::OpenedDocument s = open(1);
  ASSERT_EQ(s.text->frame_count(), 1u);
  EXPECT_EQ(s.text->get(0, 5), "hello");
  EXPECT_EQ(s.text->get(5, 6), "x");
  fixture::OpenedDocument e = open(2);
  EXPECT_EQ(e.text->frame_count(), 0u);
  // A zero-length read of a document with no frames returns an empty string, but any byte past the
  // end throws.
  EXPECT_EQ(dom::StringSource::framed(e.text.get()).get(0, 0), "");
  EXPECT_EQ(e.text->to_contiguous(), "");
  EXPECT_THROW(e.text->get(0, 1), InvariantError);
  EXPECT_THROW(s.text->get(3, 7), InvariantError);  // past the end of the text
}

TEST_F(FramedTextTest, ManyThreadsShareTheCells) {
  fixture::OpenedDocument d = open(0);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // Thread t reads at t·1,000 and then every 9,000 bytes, so the threads hit all three frames
    // and overlap. Three fills in total shows that racing readers still decode each frame once.
    threads.emplace_back([&, t] {
      for (uint32_t at = static_cast<uint32_t>(t) * 1'000; at < 50'000; at += 9'000) {
        char expected = static_cast<char>('a' + at / 10'000);
        if (d.text->get(at, at + 1) != std::string(1, expected)) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(d.cells->fills(), 3u);
}

TEST_F(FramedTextTest, ADamagedFrameFailsEveryTime) {
  Bytes block = stored_.block;
  block[block_.comp_ends[1]] ^= 0xFF;  // the magic of frame 1 of document 0
  // Only text bytes were changed, so the block's tables still pass the check.
  BundleStringsView damaged = check_bundle_block(block, 3).value();
  fixture::OpenedDocument d = fixture::open_document(stored_.records[0], damaged, 0);
  EXPECT_EQ(d.text->get(0, 3), "aaa");
  // A failed decode leaves the cell empty, so the second attempt decodes again and fails again
  // instead of returning anything from the first attempt. Frames 0 and 2 still read normally.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    expect_corrupt([&] { d.text->get(25'000, 25'010); }, "not a zstd frame");
    EXPECT_FALSE(d.cells->filled(1));
  }
  EXPECT_EQ(d.text->get(45'000, 45'001), "e");
}

}  // namespace
}  // namespace sorvane::archive
