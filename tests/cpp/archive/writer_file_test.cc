// The fresh build's file handling: the temporary file beside the target, its
// removal on every failure, the rename onto the target, a target locked by an
// in-place append, a missing directory, and a writer that stops after a
// failed write. Races with other writers are in fresh_target_test.cc.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_document.h"
#include "archive/archive_writer.h"
#include "archive/buffered_builder.h"
#include "archive/errors.h"
#include "archive/mapped_archive.h"
#include "archive_fixture.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "fresh_build_fixture.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using readback::ReadBack;
using readback::ScratchDir;
using namespace fresh_build;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

TEST(WriterFile, TemporaryFileLiesBesideTheTargetUntilTheRename) {
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  Result<ArchiveWriter> writer = create_archive_writer(target);
  ASSERT_TRUE(writer.ok());
  ASSERT_NE(writer->temp_path(), nullptr);
  EXPECT_EQ(*writer->temp_path(), target + ".tmp");
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane.tmp"});
  ASSERT_TRUE(finish_archive(std::move(writer).value()).ok());
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane"});
}

TEST(WriterFile, ReplacesAnExistingTargetAndALeftoverTemporaryFile) {
  ScratchDir dir;
  const std::string target = dir.file("out.sorvane");
  ASSERT_TRUE(write_new_archive(small_builder(1, "old"), target).ok());
  // What a build that died leaves: no writer holds it, so it is cleared away.
  { std::ofstream(target + ".tmp") << "left by a build that died"; }
  ASSERT_TRUE(write_new_archive(small_builder(3, "new"), target).ok());
  std::optional<ReadBack> a;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(target, a));
  ASSERT_EQ(a->docs.size(), 3u);
  EXPECT_EQ(a->docs[0].key, "new0");
  EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"out.sorvane"});
}

std::string first_key(const ArchiveRef& archive) {
  Result<ArchiveDocument> doc = open_document(archive, 0);
  return doc.ok() ? std::string(document_key(*doc)) : std::string(doc.status().message());
}

// Readers open archives so that a fresh build can still replace them (on
// Windows: with delete sharing, and the held file moved aside), and a
// reader goes on reading the archive it opened.
TEST(WriterFile, ReplacesAnArchiveThatAReaderHasOpen) {
  ScratchDir dir;
  const std::string target = dir.file("read.sorvane");
  ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
  {
    Result<ArchiveRef> reader = open_mapped_archive(target);
    ASSERT_TRUE(reader.ok()) << reader.status().message();
    Status s = write_new_archive(small_builder(3, "new"), target);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ((*reader)->doc_count(), 2u);
    EXPECT_EQ(first_key(*reader), "old0");
    Result<ArchiveRef> later = open_mapped_archive(target);
    ASSERT_TRUE(later.ok()) << later.status().message();
    EXPECT_EQ((*later)->doc_count(), 3u);
    EXPECT_EQ(first_key(*later), "new0");
  }
  // Windows keeps a replaced file that is still mapped under an aside name
  // where it refuses to delete it; nothing else may be left.
  for (const std::string& name : readback::dir_entries(dir.path())) {
    EXPECT_TRUE(name == "read.sorvane" || starts_with(name, "read.sorvane.old.")) << name;
  }
}

TEST(WriterFile, MissingDirectoryNamesTheTemporaryPathAndCreatesNothing) {
  ScratchDir dir;
  const std::string target = dir.file("missing/out.sorvane");
  Status s = write_new_archive(small_builder(1, "x"), target);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(kind_of(s), ArchiveErrorKind::kFileWrite);
  EXPECT_TRUE(starts_with(s.message(), "Failed to write archive: failed to create file `" + target + ".tmp"))
      << s.message();
  EXPECT_TRUE(readback::dir_entries(dir.path()).empty());
}

TEST(WriterFile, TargetLockedByAnAppendIsNotReplaced) {
  ScratchDir dir;
  const std::string target = dir.file("held.sorvane");
  ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
  const std::vector<uint8_t> before = file_bytes(target);
  {
    Result<platform::File> appender = platform::File::open_read_write(target);
    ASSERT_TRUE(appender.ok());
    ASSERT_TRUE(appender->try_lock_exclusive().ok());
    // Refused before any work: no temporary file is made, nothing written.
    platform::FileOpLog log;
    Status s;
    {
      platform::ScopedFaultPlan plan({.log = log.sink()});
      s = write_new_archive(small_builder(3, "new"), target);
    }
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(kind_of(s), ArchiveErrorKind::kFileWrite);
    EXPECT_EQ(s.message(), "Failed to write archive: failed to rename file from " + target + ".tmp to " + target +
                               ": the target is locked by another writer");
    for (const platform::LoggedFileOp& op : log.ops()) {
      EXPECT_EQ(op.op, platform::FileOp::kLock) << "did " << platform::file_op_name(op.op) << " on " << op.path;
    }
    EXPECT_EQ(file_bytes(target), before);
    EXPECT_EQ(readback::dir_entries(dir.path()), std::vector<std::string>{"held.sorvane"});
  }
  // Once the lock is released the build goes through.
  ASSERT_TRUE(write_new_archive(small_builder(3, "new"), target).ok());
  std::optional<ReadBack> a;
  ASSERT_NO_FATAL_FAILURE(readback::read_back(target, a));
  EXPECT_EQ(a->docs.size(), 3u);
}

// Fails each file operation of a small build in turn. Whatever fails, the
// target is either as it was or the complete new archive, and no temporary
// file is left; only a failure after the rename may leave the new archive
// with an error.
TEST(WriterFile, EveryFailedOperationLeavesTheTargetWholeAndNoTemporaryFile) {
  for (bool had_target : {false, true}) {
    SCOPED_TRACE(had_target ? "replacing a target" : "no target yet");
    ScratchDir dir;
    const std::string target = dir.file("t.sorvane");
    std::vector<uint8_t> before;
    if (had_target) {
      ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
      before = file_bytes(target);
    }
    // Enough documents and text that compresses badly, so that the buffer
    // is emptied several times.
    auto build = [] {
      BufferedBuilder builder;
      uint32_t seed = 1;
      for (int i = 0; i < 40; ++i) {
        std::string text(2000, ' ');
        for (char& c : text) {
          seed = seed * 1103515245u + 12345u;
          c = static_cast<char>('a' + (seed >> 16) % 26);
        }
        builder_add(builder, "new" + std::to_string(i), fixture::parse_or_die("<p>" + text + "</p>"));
      }
      return builder;
    };
    uint64_t ops = 0;
    platform::FileOpLog log;
    {
      platform::ScopedFaultPlan counting({.log = log.sink()});
      ASSERT_TRUE(write_new_archive(build(), target).ok());
      ops = counting.ops_counted();
    }
    // The target's lock is asked for before the temporary file is made; the
    // temporary file is locked once created, synced before the rename (under
    // the target's lock when there is a target), given its permissions (on
    // POSIX) just before the rename, and the directory synced after it.
    std::vector<platform::FileOp> kinds;
    for (const platform::LoggedFileOp& op : log.ops()) {
      if (kinds.empty() || kinds.back() != op.op) kinds.push_back(op.op);
    }
    using platform::FileOp;
    std::vector<FileOp> expected = {FileOp::kCreate, FileOp::kLock, FileOp::kWrite, FileOp::kSync, FileOp::kRename,
                                    FileOp::kSyncDirectory};
#ifndef _WIN32
    expected.insert(expected.begin() + 4, FileOp::kSetPermissions);
#endif
    if (had_target) {
      expected.insert(expected.begin() + 4, FileOp::kLock);
      expected.insert(expected.begin(), FileOp::kLock);
    }
    EXPECT_EQ(kinds, expected);
    ASSERT_GE(ops, 7u);
    std::printf("failing each of %llu operations\n", static_cast<unsigned long long>(ops));
    if (had_target) ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
    else std::filesystem::remove(target);

    int failures = 0;
    for (uint64_t n = 1; n <= ops; ++n) {
      SCOPED_TRACE("failing operation " + std::to_string(n));
      Status s;
      {
        platform::ScopedFaultPlan plan({.fail_at = n});
        s = write_new_archive(build(), target);
      }
      std::vector<std::string> left = readback::dir_entries(dir.path());
      if (!s.ok()) {
        ++failures;
        EXPECT_EQ(kind_of(s), ArchiveErrorKind::kFileWrite) << s.message();
      }
      if (left.empty()) {
        EXPECT_FALSE(had_target);
        EXPECT_FALSE(s.ok());
        continue;
      }
      ASSERT_EQ(left, std::vector<std::string>{"t.sorvane"});
      std::vector<uint8_t> now = file_bytes(target);
      if (had_target && now == before) {
        EXPECT_FALSE(s.ok());
        continue;
      }
      // The new archive, complete.
      std::optional<ReadBack> a;
      ASSERT_NO_FATAL_FAILURE(readback::read_back(target, a));
      EXPECT_EQ(a->docs.size(), 40u);
      // Put the starting state back for the next round.
      if (had_target) ASSERT_TRUE(write_new_archive(small_builder(2, "old"), target).ok());
      else std::filesystem::remove(target);
    }
    EXPECT_EQ(failures, static_cast<int>(ops));
  }
}

TEST(WriterFile, WriterStopsAfterAFailedWrite) {
  ScratchDir dir;
  const std::string target = dir.file("w.sorvane");
  Result<ArchiveWriter> writer = create_archive_writer(target);
  ASSERT_TRUE(writer.ok());
  const std::string temp = *writer->temp_path();
  // A record larger than the buffer forces a write to the file.
  auto big = [](const char* key) {
    std::string html = "<div>";
    for (int i = 0; i < 2000; ++i) html += "<b class=c" + std::to_string(i) + "></b>";
    return prepare_document(key, fixture::parse_or_die(html + "</div>"));
  };
  {
    platform::ScopedFaultPlan plan({.fail_at = 1});
    Result<bool> failed = writer_add_parsed(*writer, big("a"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(kind_of(failed.status()), ArchiveErrorKind::kFileWrite);
    EXPECT_TRUE(starts_with(failed.status().message(), "Failed to write archive: failed to write to file `" + temp + "`"))
        << failed.status().message();
  }
  EXPECT_FALSE(writer->contains_key("a"));
  // Bytes may have reached the file in part: every later write is refused
  // with the same error, and finishing removes the temporary file.
  Result<bool> again = writer_add_parsed(*writer, big("b"));
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(starts_with(again.status().message(), "Failed to write archive: failed to write to file `" + temp + "`"));
  EXPECT_FALSE(finish_archive(std::move(writer).value()).ok());
  EXPECT_TRUE(readback::dir_entries(dir.path()).empty());
}

}  // namespace
}  // namespace sorvane::archive
