// Every single-byte change of a small record and of a small string block is
// either read back as some valid value or refused with an error: never a
// crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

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

// Reads the whole text of every document of a block that passed its checks.
void read_block(const BundleStringsView& block) {
  for (uint64_t doc = 0; doc < block.doc_count(); ++doc) {
    try {
      FrameRange range = document_frame_range(block, doc);
      FrameCells cells(range.comp_ends.size() - 1);
      FramedDocumentText text({block.text, range.comp_ends, range.raw_ends, nullptr, &cells, 0});
      std::string whole = text.to_contiguous();
      if (!whole.empty()) (void)text.get(0, static_cast<uint32_t>(whole.size()));
    } catch (const InvariantError&) {
    }
  }
}

TEST(ByteFlip, Record) {
  fixture::StoredBundle stored = fixture::store_pages(pages());
  BundleStringsView block = check_bundle_block(stored.block, 2).value();
  const Bytes& good = stored.records[0];
  size_t accepted = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t mask : kMasks) {
      SCOPED_TRACE(::testing::Message() << "byte " << at << " ^ " << int(mask));
      Bytes record = good;
      record[at] ^= mask;
      Result<DocumentRecordView> checked = checked_document_record(record);
      if (!checked.ok()) continue;
      ++accepted;
      try {
        (void)checked->key();
        FrameRange range = document_frame_range(block, 0);
        FrameCells cells(range.comp_ends.size() - 1);
        FramedDocumentText text({block.text, range.comp_ends, range.raw_ends, nullptr, &cells, 0});
        fixture::read_everything(
            dom_view_from_archived(record, checked->archived_document(), dom::StringSource::framed(&text)));
      } catch (const InvariantError&) {
      }
    }
  }
  // Most bytes are node and store contents, which the check leaves alone.
  EXPECT_GT(accepted, good.size());
}

TEST(ByteFlip, Block) {
  fixture::StoredBundle stored = fixture::store_pages(pages());
  size_t accepted = 0;
  for (size_t at = 0; at < stored.block.size(); ++at) {
    for (uint8_t mask : kMasks) {
      SCOPED_TRACE(::testing::Message() << "byte " << at << " ^ " << int(mask));
      Bytes block = stored.block;
      block[at] ^= mask;
      Result<BundleStringsView> checked = check_bundle_block(block, 2);
      if (!checked.ok()) continue;
      ++accepted;
      read_block(*checked);
    }
  }
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace sorvane::archive
