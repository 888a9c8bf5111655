// Every single-byte change and every truncation of a small archive either
// opens and reads every document, or fails with an archive error or the
// internal error (InvariantError): never a crash, a hang or another failure.
// Run under the sanitizers this also proves no read leaves the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/errors.h"
#include "archive/mapped_archive.h"
#include "archive_fixture.h"
#include "common/invariant.h"
#include "reader_fixture.h"

namespace sorvane::archive {
namespace {

struct Outcome {
  size_t opened = 0;
  size_t refused = 0;
  size_t documents_read = 0;
  size_t documents_refused = 0;
  size_t internal_errors = 0;
};

bool is_archive_error(const Status& s) { return archive_error_of(s).has_value(); }

// Everything a reader can ask of one archive; failures are counted, and any
// failure that is neither an archive error nor InvariantError fails the test.
void read_all(std::span<const uint8_t> bytes, Outcome& out) {
  try {
    Result<ArchiveRef> a = open_archive_from_bytes(bytes);
    if (!a.ok()) {
      EXPECT_TRUE(is_archive_error(a.status())) << a.status().message();
      ++out.refused;
      return;
    }
    ++out.opened;
    const MappedArchive& archive = **a;
    std::vector<std::string> keys = archived_keys_to_strings(archive);
    for (const std::string& k : keys) (void)find_key(archive, k);
    for (uint64_t i = 0; i < archive.doc_count(); ++i) {
      if (archive.has_metadata()) {
        for (uint64_t j = 0; j < archive.meta_table()->column_count(); ++j) {
          (void)meta_cell(archive.meta_table()->column(j), i);
        }
      }
      Result<ArchiveDocument> d = open_document(*a, i);
      if (!d.ok()) {
        EXPECT_TRUE(is_archive_error(d.status())) << d.status().message();
        ++out.documents_refused;
        continue;
      }
      ++out.documents_read;
      (void)document_key(*d);
      try {
        fixture::read_everything(document_dom_view_framed(*d));
        fixture::read_everything(document_dom_view_with_text(*d));
      } catch (const InvariantError&) {
        ++out.internal_errors;
      }
    }
  } catch (const InvariantError&) {
    ++out.internal_errors;
  }
}

TEST(ReaderMutation, EverySingleByteChange) {
  const std::vector<uint8_t> original = fixture::small_mixed_archive().bytes;
  Outcome clean;
  read_all(original, clean);
  ASSERT_EQ(clean.documents_read, 4u);
  ASSERT_EQ(clean.internal_errors, 0u);
  Outcome out;
  for (uint8_t mask : {0x01, 0x08, 0x40, 0x80, 0xFF}) {
    std::vector<uint8_t> bytes = original;
    for (size_t at = 0; at < bytes.size(); ++at) {
      bytes[at] ^= mask;
      read_all(bytes, out);
      bytes[at] ^= mask;
      if (HasFailure()) FAIL() << "byte " << at << " mask " << int{mask};
    }
  }
  // The table of outcomes shows the test reached every layer.
  EXPECT_GT(out.refused, 0u);
  EXPECT_GT(out.documents_refused, 0u);
  EXPECT_GT(out.documents_read, 0u);
  EXPECT_GT(out.internal_errors, 0u);
  std::printf("archive of %zu bytes: %zu opened, %zu refused; documents %zu read, %zu refused; %zu internal errors\n",
              original.size(), out.opened, out.refused, out.documents_read, out.documents_refused,
              out.internal_errors);
}

TEST(ReaderMutation, EveryTruncation) {
  const std::vector<uint8_t> original = fixture::small_mixed_archive().bytes;
  Outcome out;
  for (size_t length = 0; length < original.size(); ++length) {
    read_all(std::span<const uint8_t>(original.data(), length), out);
    if (HasFailure()) FAIL() << "length " << length;
  }
  // Nothing shorter than the whole is an archive: the trailer is the last bytes.
  EXPECT_EQ(out.opened, 0u);
}

}  // namespace
}  // namespace sorvane::archive
