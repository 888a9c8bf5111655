// Every single-byte change of a small record and of a small string block is
// refused by the checks, read back as some valid value, or stopped by an
// internal error (a broken invariant surfacing as InvariantError): never a
// crash, a hang or a sanitizer report. A change to the high bytes of a
// distance or count in a root moves or grows an array by at least 64 KiB,
// outside these small buffers, so the structural check must refuse it. The
// three counts are pinned for these fixed inputs: a change in any of them
// means the checks or the readers now treat some damage differently.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "archive/archived_document.h"
#include "archive/bundle_strings.h"
#include "archive/doc_record.h"
#include "archive/framed_text.h"
#include "archive_fixture.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMasks[] = {0x01, 0x10, 0x80, 0xFF};

const std::vector<std::pair<std::string, std::string>>& pages() {
  static const std::vector<std::pair<std::string, std::string>> p = {
      {"a key of more than 16 bytes",
       "<!DOCTYPE html><p id=a class=\"b c\" data-q=\"r\">text <i>more</i></p><!--c--><x-y z=1>w</x-y>"},
      {"short", "<ul><li>one<li>two</ul>"},
  };
  return p;
}

struct Outcomes {
  size_t refused = 0;
  size_t read_back = 0;
  size_t internal_error = 0;

  bool operator==(const Outcomes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcomes& o) {
  return out << "{refused " << o.refused << ", read back " << o.read_back << ", internal error " << o.internal_error
             << "}";
}

// The positions of bytes 2 to 7 of each 8-byte half of the 16-byte fields at
// `fields`, counted from `root`.
std::set<size_t> high_bytes_of(size_t root, std::initializer_list<size_t> fields) {
  std::set<size_t> out;
  for (size_t field : fields) {
    for (size_t half : {0, 8}) {
      for (size_t i = 2; i < 8; ++i) out.insert(root + field + half + i);
    }
  }
  return out;
}

constexpr size_t kRecordRoot = 264;
constexpr size_t kBlockRoot = 64;

// The out-of-line key (at 0) and the fourteen vectors of the archived
// document (at 40, 56, ..., 248).
std::set<size_t> record_covered(const Bytes& record) {
  size_t root = record.size() - kRecordRoot;
  std::set<size_t> out = high_bytes_of(root, {0});
  for (size_t i = 0; i < 14; ++i) {
    std::set<size_t> v = high_bytes_of(root, {40 + 16 * i});
    out.insert(v.begin(), v.end());
  }
  return out;
}

// Reads the whole text of every document of a block that passed its checks;
// false when an internal error stopped the reading.
bool read_block(const BundleStringsView& block) {
  bool complete = true;
  for (uint64_t doc = 0; doc < block.doc_count(); ++doc) {
    try {
      FrameRange range = document_frame_range(block, doc);
      FrameCells cells(range.comp_ends.size() - 1);
      FramedDocumentText text({block.text, range.comp_ends, range.raw_ends, nullptr, &cells, 0});
      std::string whole = text.to_contiguous();
      if (!whole.empty()) (void)text.get(0, static_cast<uint32_t>(whole.size()));
    } catch (const InvariantError&) {
      complete = false;
    }
  }
  return complete;
}

TEST(ByteFlip, Record) {
  fixture::StoredBundle stored = fixture::store_pages(pages());
  BundleStringsView block = check_bundle_block(stored.block, 2).value();
  const Bytes& good = stored.records[0];
  ASSERT_LT(good.size(), 65'536u);
  const std::set<size_t> covered = record_covered(good);
  ASSERT_EQ(covered.size(), 15u * 12u);
  Outcomes seen;
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t mask : kMasks) {
      SCOPED_TRACE(::testing::Message() << "byte " << at << " ^ " << int(mask));
      Bytes record = good;
      record[at] ^= mask;
      Result<DocumentRecordView> checked = checked_document_record(record);
      if (!checked.ok()) {
        ++seen.refused;
        continue;
      }
      EXPECT_FALSE(covered.contains(at)) << "a root distance or count was changed and the check let it pass";
      try {
        (void)checked->key();
        FrameRange range = document_frame_range(block, 0);
        FrameCells cells(range.comp_ends.size() - 1);
        FramedDocumentText text({block.text, range.comp_ends, range.raw_ends, nullptr, &cells, 0});
        fixture::read_everything(
            dom_view_from_archived(record, checked->archived_document(), dom::StringSource::framed(&text)));
        ++seen.read_back;
      } catch (const InvariantError&) {
        ++seen.internal_error;
      }
    }
  }
  std::printf("[ record ] %zu bytes x %zu masks: %zu refused, %zu read back, %zu internal errors\n", good.size(),
              std::size(kMasks), seen.refused, seen.read_back, seen.internal_error);
  EXPECT_EQ(seen, (Outcomes{1001, 1207, 0}));
}

TEST(ByteFlip, Block) {
  fixture::StoredBundle stored = fixture::store_pages(pages());
  ASSERT_LT(stored.block.size(), 65'536u);
  const std::set<size_t> covered = high_bytes_of(stored.block.size() - kBlockRoot, {0, 16, 32, 48});
  Outcomes seen;
  for (size_t at = 0; at < stored.block.size(); ++at) {
    for (uint8_t mask : kMasks) {
      SCOPED_TRACE(::testing::Message() << "byte " << at << " ^ " << int(mask));
      Bytes block = stored.block;
      block[at] ^= mask;
      if (covered.contains(at)) {
        EXPECT_FALSE(checked_bundle_strings(block).has_value());
      }
      Result<BundleStringsView> checked = check_bundle_block(block, 2);
      if (!checked.ok()) {
        ++seen.refused;
        continue;
      }
      ++(read_block(*checked) ? seen.read_back : seen.internal_error);
    }
  }
  std::printf("[ block ] %zu bytes x %zu masks: %zu refused, %zu read back, %zu internal errors\n",
              stored.block.size(), std::size(kMasks), seen.refused, seen.read_back, seen.internal_error);
  // Damaged compressed bytes that still pass the block's checks are found by
  // zstd while reading and surface as internal errors. The block holds zstd's
  // output, so another zstd version may move these three counts.
  EXPECT_EQ(seen, (Outcomes{380, 74, 90}));
}

}  // namespace
}  // namespace sorvane::archive
