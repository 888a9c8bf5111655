// Other processes at work on an archive's path while it is opened or appended
// to: a reader that opens it while an append cuts an abandoned tail, writes
// new documents, commits and rewrites the header; an append whose path is
// renamed over between its open and its lock. Each interleaving is reached
// through the fault seam: an operation of one side, logged just before it is
// done, first runs the other side's steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "append_fixture.h"
#include "platform/fault.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using namespace append_testing;
using readback::ScratchDir;

// One step of the append at one step of the reader: before the reader's
// operation `at`, the file becomes `state`.
struct Step {
  uint64_t at;
  size_t state;
};

struct ReaderRace {
  ScratchDir dir;
  std::string path = dir.file("a.sorvane");
  std::vector<uint8_t> start;
  // Every state the append leaves the file in, in order; the last is the
  // committed archive.
  std::vector<std::vector<uint8_t>> states;
  Snapshot old_snapshot;
  Snapshot new_snapshot;

  explicit ReaderRace(bool abandoned_tail) {
    std::vector<Page> old = make_pages("old", 3, true);
    std::vector<Page> added = make_pages("new", 3, true, 9000);  // records larger than the buffer
    write_archive(path, old, true);
    start = read_file(path);
    if (abandoned_tail) start = with_abandoned_tail(std::move(start), 50000);
    write_file(path, start);
    platform::FileOpLog log;
    {
      platform::ScopedFaultPlan plan({.log = log.sink()});
      Status appended = append_pages(path, added);
      EXPECT_TRUE(appended.ok()) << appended.message();
    }
    states = file_states(start, log.ops());
    EXPECT_EQ(states.back(), read_file(path));
    old_snapshot = expected_snapshot(old, true);
    old.insert(old.end(), added.begin(), added.end());
    new_snapshot = expected_snapshot(old, true);
  }

  // What a reader that opens the file from `start` sees while the append
  // takes `steps`; `reached` tells whether the open still ran when the last
  // step was due.
  Result<Snapshot> open_during(const std::vector<Step>& steps, bool& reached) {
    write_file(path, start);
    size_t next = 0;
    auto advance = [&](const platform::FileOpRecord& op) {
      if (next < steps.size() && op.number == steps[next].at) write_file(path, states[steps[next++].state]);
    };
    platform::ScopedFaultPlan plan({.count_reads = true, .log = advance});
    Result<Snapshot> seen = snapshot_of(path);
    reached = next == steps.size();
    return seen;
  }

  void expect_old_or_new(const Result<Snapshot>& seen, const std::string& what) const {
    ASSERT_TRUE(seen.ok()) << what << ": " << seen.status().message();
    EXPECT_TRUE(*seen == old_snapshot || *seen == new_snapshot) << what << ": opens as neither archive";
  }
};

class ReaderDuringAppend : public ::testing::TestWithParam<bool> {};

// Before each operation of the reader's open the file jumps to each state of
// the append (a tail cut off, new documents half written, the new trailer,
// the header rewritten), and then, at each later operation, to the
// committed archive. No open may fail, fault on a page cut off under its
// map, or see anything but the old or the new archive.
TEST_P(ReaderDuringAppend, OpensTheOldOrTheNewArchiveWhateverTheAppendDoesMeanwhile) {
  ReaderRace race(GetParam());
  ASSERT_GT(race.states.size(), 5u);
  const size_t committed = race.states.size() - 1;
  int opens = 0;
  for (uint64_t at = 1;; ++at) {
    bool any_reached = false;
    for (size_t k = 1; k < race.states.size(); ++k) {
      bool reached = false;
      Result<Snapshot> seen = race.open_during({{at, k}}, reached);
      if (!reached) continue;
      any_reached = true;
      ++opens;
      const std::string what = "state " + std::to_string(k) + " before operation " + std::to_string(at);
      ASSERT_NO_FATAL_FAILURE(race.expect_old_or_new(seen, what));
      for (uint64_t later = at + 1;; ++later) {
        seen = race.open_during({{at, k}, {later, committed}}, reached);
        if (!reached) break;
        ++opens;
        ASSERT_NO_FATAL_FAILURE(race.expect_old_or_new(seen, what + ", committed before " + std::to_string(later)));
      }
    }
    if (!any_reached) break;
  }
  RecordProperty("opens", opens);
  EXPECT_GT(opens, 50);
}

INSTANTIATE_TEST_SUITE_P(OldArchive, ReaderDuringAppend, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAbandonedTail" : "Clean";
                         });

// Between the appender's open and its lock the path is renamed over (as a
// fresh build's rename or any `mv` does) or moved away. The appender must
// work on the file the path names once it holds the lock, or refuse; never
// read one file and write the other.
TEST(AppendRacedByARename, WorksOnTheFileThePathNamesOnceLockedOrRefuses) {
#ifdef _WIN32
  GTEST_SKIP() << "renames onto the archive while the append holds it open, with std::filesystem::rename, "
                  "which Windows refuses (the platform's rename moves a held file aside instead)";
#endif
  struct Case {
    const char* name;
    int replacements;   // locks before which another archive is renamed onto the path
    bool moved_away;    // the path is moved away instead, leaving nothing there
    bool appends;
  };
  const std::vector<Case> cases = {
      {"renamed over once", 1, false, true},
      {"renamed over before every lock", 1000, false, false},
      {"moved away", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.file("a.sorvane");
    const std::string first_link = dir.file("first.link");
    const std::string replacement = dir.file("replacement.sorvane");
    std::vector<Page> first = make_pages("one", 3, true);
    std::vector<Page> second = make_pages("two", 2, true);
    std::vector<Page> added = make_pages("new", 2, true, 9000);
    write_archive(replacement, second, true);
    const std::vector<uint8_t> second_bytes = read_file(replacement);
    write_archive(path, first, true);
    const std::vector<uint8_t> first_bytes = read_file(path);
    std::filesystem::create_hard_link(path, first_link);  // the first archive, wherever its name goes

    int renamed = 0;
    platform::FileOpLog log;
    auto race = [&, sink = log.sink()](const platform::FileOpRecord& op) {
      sink(op);
      if (op.op != platform::FileOp::kLock || op.path != path) return;
      if (c.moved_away && renamed++ == 0) std::filesystem::rename(path, dir.file("aside.sorvane"));
      if (renamed < c.replacements) {
        write_file(replacement, second_bytes);
        std::filesystem::rename(replacement, path);
        ++renamed;
      }
    };
    Status s;
    {
      platform::ScopedFaultPlan plan({.log = race});
      s = append_pages(path, added);
    }
    // The first archive is never written to, wherever it is now.
    EXPECT_EQ(read_file(first_link), first_bytes);
    if (c.appends) {
      ASSERT_TRUE(s.ok()) << s.message();
      std::vector<Page> all = second;
      all.insert(all.end(), added.begin(), added.end());
      Result<Snapshot> seen = snapshot_of(path);
      ASSERT_TRUE(seen.ok()) << seen.status().message();
      EXPECT_TRUE(*seen == expected_snapshot(all, true)) << "the appended documents are not in the archive at the path";
      continue;
    }
    if (c.moved_away) {
      expect_error(s, ArchiveErrorKind::kFileWrite, "failed to open file `" + path + "`");
    } else {
      expect_error(s, ArchiveErrorKind::kFileWrite,
                   "failed to open file `" + path + "`: the file kept being replaced by another writer");
      EXPECT_EQ(read_file(path), second_bytes);
    }
    for (const platform::LoggedFileOp& op : log.ops()) {
      EXPECT_EQ(op.op, platform::FileOp::kLock) << "a refused append wrote to " << op.path;
    }
  }
}

}  // namespace
}  // namespace sorvane::archive
