// The in-place append's contract at its edges: what the open refuses before
// writing anything, what a commit carries over (documents, their offsets,
// bundles, the dictionary region, metadata rows), the exclusive lock, an
// appender broken by a failed write, and the refusals that leave nothing
// behind.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "append_fixture.h"
#include "archive/append.h"
#include "archive/buffered_builder.h"
#include "archive/doc_record.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "archive/header_trailer.h"
#include "archive/mapped_archive.h"
#include "common/invariant.h"
#include "common/le_bytes.h"
#include "dom/parse.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using namespace append_testing;
using readback::ReadBack;
using readback::ScratchDir;

dom::DomDocument parse(const std::string& html) { return std::move(dom::parse_document(html)).value(); }

std::vector<Page> concat(std::vector<Page> a, const std::vector<Page>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A scratch folder holding an archive of `count` old pages.
struct OldArchive {
  OldArchive(int count, bool with_schema) : old(make_pages("old", count, with_schema)) {
    write_archive(path, old, with_schema);
  }
  ScratchDir dir;
  const std::string path = dir.file("a.sorvane");
  const std::vector<Page> old;
};

Trailer trailer_at_end(const std::vector<uint8_t>& file) {
  Result<Trailer> t = parse_trailer(std::span(file).last(kTrailerSize), file.size() - kTrailerSize);
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? *t : Trailer{};
}

TEST(AppendOpen, MissingPathFailsAndCreatesNothing) {
  ScratchDir dir;
  const std::string path = dir.file("missing.sorvane");
  expect_error(append_archive_open(path).status(), ArchiveErrorKind::kFileWrite,
               "failed to open file `" + path + "`: ");
  EXPECT_TRUE(readback::dir_entries(dir.path()).empty());
}

// Refusals of the open, each leaving the file byte for byte as it was.
TEST(AppendOpen, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
    ArchiveErrorKind kind;
    std::string payload;
  };
  const std::vector<Case> cases = {
      {"shorter than a header", [](std::vector<uint8_t> f) { return std::vector<uint8_t>(f.begin(), f.begin() + 10); },
       ArchiveErrorKind::kFileRead, "failed to fill whole buffer"},
      {"not an archive", [](std::vector<uint8_t> f) { f[0] = 'X'; return f; }, ArchiveErrorKind::kHeader,
       "not a .sorvane file"},
      {"too small for a trailer", [](std::vector<uint8_t> f) { f.resize(119); return f; },
       ArchiveErrorKind::kValidate, "file too small to contain a trailer"},
      {"no footer magic", [](std::vector<uint8_t> f) { f.back() ^= 1; return f; }, ArchiveErrorKind::kValidate,
       "missing .sorvane footer magic"},
      // The open's own rules, beyond what the trailer says: an archive readers
      // refuse is never committed to.
      {"sort index entry out of range",
       [](std::vector<uint8_t> f) {
         Trailer t = trailer_at_end(f);
         store_u32(f.data() + t.sort_index.offset, 999);
         return f;
       },
       ArchiveErrorKind::kValidate, "sort index entry out of range for the doc table"},
      {"bundles do not cover the documents",
       [](std::vector<uint8_t> f) {
         Trailer t = trailer_at_end(f);
         store_u32(f.data() + t.bundle_table.offset + 4, 2);  // bundle 0 holds 2 of 3 documents
         return f;
       },
       ArchiveErrorKind::kValidate, "bundle table does not cover the whole doc table"},
  };
  ScratchDir dir;
  const std::string path = dir.file("a.sorvane");
  write_archive(path, make_pages("old", 3, false), false);
  const std::vector<uint8_t> good = read_file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = c.damage(good);
    write_file(path, damaged);
    expect_error(append_archive_open(path).status(), c.kind, c.payload);
    EXPECT_EQ(read_file(path), damaged);
  }
}

TEST(AppendCommit, WithoutAddsKeepsTheDocumentsAndGrowsByNewTables) {
  const OldArchive archive(4, true);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  const uint64_t before = std::filesystem::file_size(path);

  Result<ArchiveAppender> appender = append_archive_open(path);
  ASSERT_TRUE(appender.ok()) << appender.status().message();
  // While it is open the header points back at the trailer in use.
  EXPECT_EQ(recovery_offset_of(path), before - kTrailerSize);
  ASSERT_TRUE(finish_writer(std::move(appender).value()).ok());

  EXPECT_GT(std::filesystem::file_size(path), before);
  EXPECT_EQ(recovery_offset_of(path), 0u);
  Result<ArchiveRef> opened = open_mapped_archive(path);
  ASSERT_TRUE(opened.ok());
  EXPECT_GE((*opened)->trailer_position(), before);
  expect_archive_holds(path, old, true);
}

// Old documents keep their records and bundles; new bundles close every 1000
// added documents and once more at the commit, with what is left. Keys that
// are already stored are dropped and do not count towards a bundle.
TEST(AppendCommit, ThousandsOfDocumentsContinueTheBundleTable) {
  using Bundles = std::vector<std::pair<uint32_t, uint32_t>>;  // first document, count
  struct Case {
    int added;
    bool with_duplicates;
    Bundles new_bundles;
  } cases[] = {
      {1500, false, {{10, 1000}, {1010, 500}}},
      {2001, false, {{10, 1000}, {1010, 1000}, {2010, 1}}},
      {2999, true, {{10, 1000}, {1010, 1000}, {2010, 999}}},
      {1000, false, {{10, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    ScratchDir dir;
    const std::string path = dir.file("a.sorvane");
    const std::vector<Page> old = make_pages("old", 10, false);
    write_archive(path, old, false);
    std::optional<ReadBack> before;
    ASSERT_NO_FATAL_FAILURE(readback::read_back(path, before));

    const std::vector<Page> added = make_pages("new", c.added, false);
    std::vector<Page> offered;
    for (size_t i = 0; i < added.size(); ++i) {
      // Old keys again, with other pages, just before each bundle would close.
      if (c.with_duplicates && i % 1000 == 999) offered.push_back({old[i % 10].key, "<p>again</p>", {}, 0});
      offered.push_back(added[i]);
    }
    Status appended = append_pages(path, offered);
    ASSERT_TRUE(appended.ok()) << appended.message();

    std::optional<ReadBack> after;
    ASSERT_NO_FATAL_FAILURE(readback::read_back(path, after));
    ASSERT_EQ(after->docs.size(), 10u + added.size());
    ASSERT_EQ(before->bundles.size(), 1u);
    EXPECT_EQ(after->bundles[0], before->bundles[0]);
    Bundles new_bundles;
    for (size_t b = 1; b < after->bundles.size(); ++b) {
      new_bundles.emplace_back(after->bundles[b].first_doc, after->bundles[b].doc_count);
    }
    EXPECT_EQ(new_bundles, c.new_bundles);
    for (size_t i = 0; i < before->docs.size(); ++i) EXPECT_EQ(after->docs[i], before->docs[i]);
    expect_archive_holds(path, concat(old, added), false);
  }
}

// An append that stopped after writing part of its tail: readers fall back to
// the old trailer, and the next append cuts the tail off before it writes.
TEST(AppendOpen, GarbageAfterTheOldTrailerIsCutOff) {
  const OldArchive archive(3, true);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  const uint64_t old_end = std::filesystem::file_size(path);
  write_file(path, with_abandoned_tail(read_file(path), 5000));

  Result<Snapshot> interrupted = snapshot_of(path);
  ASSERT_TRUE(interrupted.ok()) << interrupted.status().message();
  EXPECT_EQ(*interrupted, expected_snapshot(old, true));

  Result<ArchiveAppender> appender = append_archive_open(path);
  ASSERT_TRUE(appender.ok()) << appender.status().message();
  EXPECT_EQ(std::filesystem::file_size(path), old_end);
  const std::vector<Page> added = make_pages("new", 2, true);
  for (const Page& p : added) ASSERT_TRUE(writer_add_with_meta(*appender, p.key, parse(p.html), p.row()).ok());
  ASSERT_TRUE(finish_writer(std::move(appender).value()).ok());
  EXPECT_EQ(recovery_offset_of(path), 0u);
  std::optional<ReadBack> after;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(path, after));
  EXPECT_EQ(after->docs[3].record_offset, old_end);
  expect_archive_holds(path, concat(old, added), true);
}

// A last trailer whose tables fail the open's rules while the recovery offset
// is set: readers and the append both use the trailer at the recovery offset,
// and the append cuts right after it. Without a usable fall-back the append
// is refused with the open's error and the file is left alone.
TEST(AppendOpen, ChoosesTheTrailerReadersUse) {
  const OldArchive archive(3, false);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  const uint64_t old_trailer = std::filesystem::file_size(path) - kTrailerSize;
  ASSERT_TRUE(append_pages(path, make_pages("lost", 2, false)).ok());
  std::vector<uint8_t> file = read_file(path);
  Trailer last = trailer_at_end(file);
  store_u32(file.data() + last.sort_index.offset, 999);

  write_file(path, file);
  expect_error(append_archive_open(path).status(), ArchiveErrorKind::kValidate,
               "sort index entry out of range for the doc table");
  EXPECT_EQ(read_file(path), file);

  set_recovery_offset(file, old_trailer);
  write_file(path, file);
  {
    Result<ArchiveRef> reader = open_mapped_archive(path);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    EXPECT_EQ((*reader)->trailer_position(), old_trailer);
  }

  const std::vector<Page> added = make_pages("new", 2, false);
  Result<ArchiveAppender> appender = append_archive_open(path);
  ASSERT_TRUE(appender.ok()) << appender.status().message();
  EXPECT_EQ(std::filesystem::file_size(path), old_trailer + kTrailerSize);
  EXPECT_EQ(appender->document_count(), old.size());
  EXPECT_FALSE(appender->contains_key("lost0"));
  ASSERT_TRUE(finish_writer(std::move(appender).value()).ok());
  ASSERT_TRUE(append_pages(path, added).ok());
  expect_archive_holds(path, concat(old, added), false);
}

// No writer makes a dictionary, so the old archive is crafted: an empty
// archive continued by a writer that holds a raw-content dictionary.
TEST(AppendCommit, KeepsTheDictionaryRegion) {
  ScratchDir dir;
  const std::string path = dir.file("a.sorvane");
  write_archive(path, {}, false);
  std::string dict_text;
  for (int i = 0; i < 40; ++i) dict_text += "<html><head><title>page</title></head><body><div class=\"c1\">";
  const std::vector<uint8_t> dictionary(dict_text.begin(), dict_text.end());
  const std::vector<Page> old = make_pages("old", 3, false);
  {
    Result<platform::File> f = platform::File::open_read_write(path);
    ASSERT_TRUE(f.ok());
    const uint64_t end = *f->length();
    f->seek(end);
    Result<ArchiveWriter> w = resume_archive_writer(ExistingArchive{std::move(f).value(), path, end, {}, {}, dictionary});
    ASSERT_TRUE(w.ok()) << w.status().message();
    for (const Page& p : old) ASSERT_TRUE(writer_add_parsed(*w, prepare_document(p.key, parse(p.html))).ok());
    ASSERT_TRUE(finish_archive(std::move(w).value()).ok());
  }
  const std::vector<Page> added = make_pages("new", 3, false);
  ASSERT_TRUE(append_pages(path, added).ok());

  std::optional<ReadBack> after;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(path, after));
  std::span<const uint8_t> region = after->region(after->trailer.dictionary);
  EXPECT_EQ(std::vector<uint8_t>(region.begin(), region.end()), dictionary);
  Result<ArchiveRef> opened = open_mapped_archive(path);
  ASSERT_TRUE(opened.ok());
  EXPECT_NE((*opened)->dictionary(), nullptr);
  expect_archive_holds(path, concat(old, added), false);
}

// Rows: checked before the duplicate test; nulls for adds without meta; a
// row refused by its size leaves nothing behind; no rows without a schema.
TEST(AppendAdd, MetadataRows) {
  const OldArchive archive(2, true);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  Result<ArchiveAppender> a = append_archive_open(path);
  ASSERT_TRUE(a.ok()) << a.status().message();
  ASSERT_NE(a->meta_schema(), nullptr);
  EXPECT_EQ(*a->meta_schema(), test_schema());
  a->set_meta_string_limit_for_testing(200);

  const MetaRow bad = {MetaValue(int64_t{1}), MetaValue(int64_t{2})};
  expect_error(writer_add_with_meta(*a, "old0", parse("<p>x</p>"), bad).status(), ArchiveErrorKind::kValidate,
               "metadata field 'title' is str, got int");
  Result<bool> dup = writer_add_with_meta(*a, "old0", parse("<p>x</p>"), old[1].row());
  ASSERT_TRUE(dup.ok());
  EXPECT_FALSE(*dup);

  const std::string long_title(300, 't');
  const MetaRow too_long = {MetaValue(std::string_view(long_title)), MetaValue(int64_t{1})};
  expect_error(writer_add_with_meta(*a, "big", parse("<p>big</p>"), too_long).status(), ArchiveErrorKind::kValidate,
               "metadata column 'title' exceeds 4 GiB of string data");
  EXPECT_EQ(a->document_count(), 2u);
  EXPECT_FALSE(a->contains_key("big"));

  std::vector<Page> added = make_pages("new", 2, true);
  added[1].title.reset();  // added without meta: nulls
  ASSERT_TRUE(*writer_add_with_meta(*a, added[0].key, parse(added[0].html), added[0].row()));
  ASSERT_TRUE(*writer_add(*a, added[1].key, parse(added[1].html)));
  ASSERT_TRUE(finish_writer(std::move(a).value()).ok());

  expect_archive_holds(path, concat(old, added), true);

  const std::string plain = archive.dir.file("plain.sorvane");
  write_archive(plain, make_pages("old", 1, false), false);
  Result<ArchiveAppender> p = append_archive_open(plain);
  ASSERT_TRUE(p.ok());
  expect_error(writer_add_with_meta(*p, "k", parse("<p>x</p>"), old[0].row()).status(), ArchiveErrorKind::kValidate,
               "archive carries no metadata schema; append without meta");
}

// The add that would make the archive hold one document more than the
// 32-bit indices describe is refused before its row or record is written.
TEST(AppendAdd, DocumentLimitRefusesBeforeWriting) {
  const OldArchive archive(3, true);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  Result<ArchiveAppender> a = append_archive_open(path);
  ASSERT_TRUE(a.ok());
  a->set_document_limit_for_testing(4);
  const std::vector<Page> added = make_pages("new", 2, true);
  ASSERT_TRUE(*writer_add_with_meta(*a, added[0].key, parse(added[0].html), added[0].row()));
  expect_error(writer_add_with_meta(*a, added[1].key, parse(added[1].html), added[1].row()).status(),
               ArchiveErrorKind::kSerialize, "archive cannot hold more than 4 documents");
  EXPECT_FALSE(a->broken());
  ASSERT_TRUE(finish_writer(std::move(a).value()).ok());
  expect_archive_holds(path, concat(old, {added[0]}), true);
}

// From open to commit or drop the file is locked: a second appender and a
// fresh build onto the path are refused; dropping or committing (even a
// failed commit) releases it.
TEST(AppendLock, HeldFromOpenToCommitOrDrop) {
  ScratchDir dir;
  const std::string path = dir.file("a.sorvane");
  write_archive(path, make_pages("old", 2, false), false);

  std::optional<ArchiveAppender> first;
  {
    Result<ArchiveAppender> a = append_archive_open(path);
    ASSERT_TRUE(a.ok());
    first.emplace(std::move(a).value());
  }
  expect_error(append_archive_open(path).status(), ArchiveErrorKind::kFileWrite, "failed to open file `" + path);
  BufferedBuilder fresh;
  builder_add(fresh, "k", parse("<p>fresh</p>"));
  const Status rebuilt = write_new_archive(std::move(fresh), path);
  ASSERT_FALSE(rebuilt.ok());
  EXPECT_EQ(archive_error_of(rebuilt)->kind(), ArchiveErrorKind::kFileWrite);

  first.reset();  // dropped without a commit
  Result<ArchiveAppender> second = append_archive_open(path);
  ASSERT_TRUE(second.ok()) << second.status().message();
  ASSERT_TRUE(finish_writer(std::move(second).value()).ok());
  Result<ArchiveAppender> third = append_archive_open(path);
  ASSERT_TRUE(third.ok()) << third.status().message();
}

Status status_of(const Result<bool>& added) { return added.ok() ? Status::ok_status() : added.status(); }

// A write that fails breaks the appender: the add or commit that meets it
// reports it, every later add and the commit give the same error, the archive
// still opens as it was, and the lock is gone so the next append repairs it.
// Documents are written once stored beside the caller, so which call meets
// the write depends on timing; what follows from it does not.
TEST(AppendAdd, FailedWriteBreaksTheAppender) {
  const OldArchive archive(2, false);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  const std::vector<Page> added = make_pages("new", 3, false, 20000);  // each passes the buffer

  Result<ArchiveAppender> a = append_archive_open(path);
  ASSERT_TRUE(a.ok());
  std::vector<Status> results;
  {
    platform::ScopedFaultPlan plan({.fail_at = 1});
    for (const Page& p : added) results.push_back(status_of(writer_add(*a, p.key, parse(p.html))));
    results.push_back(finish_writer(std::move(a).value()));
  }
  auto first_failure = std::find_if(results.begin(), results.end(), [](const Status& s) { return !s.ok(); });
  ASSERT_NE(first_failure, results.end());
  expect_error(*first_failure, ArchiveErrorKind::kFileWrite, "failed to write to file `" + path + "`");
  for (auto later = first_failure; later != results.end(); ++later) {
    EXPECT_EQ(later->message(), first_failure->message());
  }

  expect_archive_holds(path, old, false);
  ASSERT_TRUE(append_pages(path, added).ok());
  expect_archive_holds(path, concat(old, added), false);
}

// Documents not yet written count as added: the same key again is refused,
// and the count holds them.
TEST(AppendAdd, DocumentsNotYetWrittenCount) {
  const OldArchive archive(2, false);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;
  const std::vector<Page> added = make_pages("new", 2, false, 20000);

  Result<ArchiveAppender> a = append_archive_open(path);
  ASSERT_TRUE(a.ok());
  for (const Page& p : added) {
    ASSERT_TRUE(*writer_add(*a, p.key, parse(p.html)));
    EXPECT_FALSE(*writer_add(*a, p.key, parse("<p>again</p>")));
  }
  EXPECT_EQ(a->document_count(), 4u);
  ASSERT_TRUE(finish_writer(std::move(a).value()).ok());
  expect_archive_holds(path, concat(old, added), false);
}

// A document whose storing ends in a broken invariant: the exception reaches
// the caller that takes the document, and the appender is broken from then
// on, so nothing is committed without the document. The add takes it when the
// worker has stored it by then; otherwise the test hook does.
TEST(AppendAdd, DocumentThatCannotBeStoredBreaksTheAppender) {
  const OldArchive archive(2, false);
  const std::string& path = archive.path;
  const std::vector<Page>& old = archive.old;

  Result<ArchiveAppender> a = append_archive_open(path);
  ASSERT_TRUE(a.ok());
  dom::DomDocument broken = parse("<p>" + std::string(100, 'x') + "</p>");
  broken.text.resize(10);  // its text node now ends past the text
  bool taken_by_add = false;
  try {
    ASSERT_TRUE(*writer_add(*a, "broken", std::move(broken)));
  } catch (const InvariantError&) {
    taken_by_add = true;
  }
  if (!taken_by_add) EXPECT_THROW((void)a->write_all_for_testing(), InvariantError);
  EXPECT_TRUE(a->broken());
  expect_error(writer_add(*a, "after", parse("<p>after</p>")).status(), ArchiveErrorKind::kSerialize,
               "a document could not be stored");
  expect_error(finish_writer(std::move(a).value()), ArchiveErrorKind::kSerialize, "a document could not be stored");
  expect_archive_holds(path, old, false);
}

}  // namespace
}  // namespace sorvane::archive
