// An archive being appended to is never lost: whatever stops the process or
// the machine, the file opens as exactly the old archive or exactly the new
// one, and the next append commits old plus new. Driven through the fault
// seam of the platform layer: every file operation of an append stopped (the
// process ends there, as a kill would end it), failed, or logged and replayed
// as a power loss that keeps any subset of the writes made since the last
// completed sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "append_fixture.h"
#include "child_process.h"
#include "platform/fault.h"
#include "writer_readback.h"

namespace sorvane::archive {
namespace {

using namespace append_testing;
using readback::ScratchDir;

// The pages every append of these tests adds: large records pass the
// writer's buffer; one page goes in without meta.
std::vector<Page> added_pages() {
  std::vector<Page> added = make_pages("new", 3, true, 9000);
  std::vector<Page> small = make_pages("late", 2, true);
  small[1].title.reset();
  added.insert(added.end(), small.begin(), small.end());
  return added;
}

struct Scenario {
  ScratchDir dir;
  std::string path = dir.file("a.sorvane");
  std::vector<Page> old = make_pages("old", 3, true);
  std::vector<Page> added;
  std::vector<uint8_t> pristine;
  Snapshot old_snapshot;
  Snapshot new_snapshot;

  // With `abandoned_tail`, the old archive is left as an append that stopped
  // half-way leaves it, so the append first cuts that tail off.
  explicit Scenario(bool abandoned_tail = false) {
    added = added_pages();
    write_archive(path, old, true);
    pristine = read_file(path);
    if (abandoned_tail) pristine = with_abandoned_tail(std::move(pristine), 50000);
    old_snapshot = expected_snapshot(old, true);
    std::vector<Page> all = old;
    all.insert(all.end(), added.begin(), added.end());
    new_snapshot = expected_snapshot(all, true);
  }

  void restore() const { write_file(path, pristine); }

  // What a reader sees must be one of the two archives; with
  // `must_be_new` only the new one. Then the next append, given the same
  // pages again, ends with old plus new and no recovery offset.
  void check_outcome(const std::string& what, bool must_be_new) const {
    SCOPED_TRACE(what);
    Result<Snapshot> seen = snapshot_of(path);
    ASSERT_TRUE(seen.ok()) << seen.status().message();
    if (must_be_new) {
      EXPECT_TRUE(*seen == new_snapshot) << "the committed archive was lost";
    } else {
      EXPECT_TRUE(*seen == old_snapshot || *seen == new_snapshot) << "opens as neither the old nor the new archive";
    }
    Status again = append_pages(path, added);
    ASSERT_TRUE(again.ok()) << again.message();
    Result<Snapshot> after = snapshot_of(path);
    ASSERT_TRUE(after.ok()) << after.status().message();
    EXPECT_TRUE(*after == new_snapshot);
    EXPECT_EQ(recovery_offset_of(path), 0u);
  }

  // The number of operations an undisturbed append passes through the seam.
  uint64_t count_operations() const {
    restore();
    platform::ScopedFaultPlan plan({.count_reads = true});
    Status s = append_pages(path, added);
    EXPECT_TRUE(s.ok()) << s.message();
    return plan.ops_counted();
  }
};

// Each interruption is tried on a clean old archive and on one that an
// earlier append left with an abandoned tail.
class AppendInterrupted : public ::testing::TestWithParam<bool> {};

TEST(AppendCrash, UndisturbedAppendGivesOldPlusNew) {
  Scenario s;
  ASSERT_TRUE(append_pages(s.path, s.added).ok());
  Result<Snapshot> seen = snapshot_of(s.path);
  ASSERT_TRUE(seen.ok());
  EXPECT_TRUE(*seen == s.new_snapshot);
  EXPECT_NE(s.old_snapshot, s.new_snapshot);
}

// The child of the stop and kill tests: "<n> <path>" stops the append right
// before its n-th file operation; n = 0 appends again and again until the
// parent kills it.
SORVANE_CHILD_ENTRY(append_in_child, arg) {
  size_t space = arg.find(' ');
  const uint64_t stop_at = std::stoull(arg.substr(0, space));
  const std::string path = arg.substr(space + 1);
  const std::vector<Page> added = added_pages();
  if (stop_at == 0) {
    for (;;) {
      if (!append_pages(path, added).ok()) return 1;
    }
  }
  platform::install_fault_plan({.stop_at = stop_at, .stop_exit_code = 77, .count_reads = true});
  return append_pages(path, added).ok() ? 0 : 1;
}

TEST_P(AppendInterrupted, StoppedAtEveryOperation) {
  Scenario s(GetParam());
  const uint64_t total = s.count_operations();
  RecordProperty("operations", static_cast<int>(total));
  ASSERT_GT(total, 10u);
  for (uint64_t n = 1; n <= total; ++n) {
    s.restore();
    EXPECT_EQ(test_support::run_child("append_in_child", std::to_string(n) + " " + s.path), 77) << "operation " << n;
    s.check_outcome("stopped before operation " + std::to_string(n) + " of " + std::to_string(total), false);
    if (HasFatalFailure()) return;
  }
}

// A child that appends over and over is killed at a random moment, as a
// crash or an end-task would end it: the archive opens as the old or the
// new one, and the next append commits. The wait only picks the moment.
TEST_P(AppendInterrupted, KilledAtRandomMoments) {
  Scenario s(GetParam());
  std::mt19937 rng(GetParam() ? 20261215 : 20261216);
  std::uniform_int_distribution<int> delay_ms(0, 400);
  int ended_new = 0;
  for (int round = 0; round < 12; ++round) {
    s.restore();
    test_support::ChildProcess child = test_support::ChildProcess::start("append_in_child", "0 " + s.path);
    ASSERT_TRUE(child.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    child.kill();
    Result<Snapshot> seen = snapshot_of(s.path);
    if (seen.ok() && *seen == s.new_snapshot) ++ended_new;
    s.check_outcome("killed in round " + std::to_string(round), false);
    if (HasFatalFailure()) return;
  }
  RecordProperty("ended_new", ended_new);  // the others ended before a commit
}

TEST_P(AppendInterrupted, FailedAtEveryOperation) {
  Scenario s(GetParam());
  const uint64_t total = s.count_operations();
  for (uint64_t n = 1; n <= total; ++n) {
    s.restore();
    Status done;
    {
      platform::ScopedFaultPlan plan({.fail_at = n, .count_reads = true});
      done = append_pages(s.path, s.added);
    }
    // With no recovery offset to fall back to every failure is reported.
    // With one, a failed read of the last trailer falls back like one that
    // does not parse; an append that reports success has committed.
    if (!GetParam()) {
      EXPECT_FALSE(done.ok()) << "operation " << n << " failed unnoticed";
    }
    s.check_outcome("operation " + std::to_string(n) + " of " + std::to_string(total) + " failed", done.ok());
    if (HasFatalFailure()) return;
  }
}

// One unit of what may or may not reach storage: a write (split at 4 KiB
// page boundaries, which storage may keep independently) or a length change.
struct Unit {
  platform::FileOp op;
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

void apply_unit(std::vector<uint8_t>& image, const Unit& u) {
  if (u.op == platform::FileOp::kSetLength) {
    image.resize(u.offset);
    return;
  }
  put_bytes(image, u.offset, u.bytes);
}

std::vector<Unit> units_of(const platform::LoggedFileOp& op) {
  std::vector<Unit> out;
  if (op.op == platform::FileOp::kSetLength) out.push_back(Unit{op.op, op.offset, {}});
  if (op.op != platform::FileOp::kWrite) return out;
  constexpr uint64_t kPage = 4096;
  uint64_t at = op.offset;
  size_t from = 0;
  while (from < op.bytes.size()) {
    size_t n = std::min<uint64_t>(op.bytes.size() - from, kPage - at % kPage);
    out.push_back(Unit{op.op, at, std::vector<uint8_t>(op.bytes.begin() + static_cast<ptrdiff_t>(from),
                                                      op.bytes.begin() + static_cast<ptrdiff_t>(from + n))});
    from += n;
    at += n;
  }
  return out;
}

// The subsets of `n` pending units tried for one crash point: none, all,
// every prefix, every single unit, all but each one, and some at random.
std::vector<std::vector<bool>> subsets(size_t n, std::mt19937& rng) {
  std::vector<std::vector<bool>> out;
  out.push_back(std::vector<bool>(n, false));
  out.push_back(std::vector<bool>(n, true));
  for (size_t k = 1; k < n; ++k) {
    std::vector<bool> prefix(n, false);
    std::fill(prefix.begin(), prefix.begin() + static_cast<ptrdiff_t>(k), true);
    out.push_back(prefix);
    std::vector<bool> one(n, false), all_but_one(n, true);
    one[k] = true;
    all_but_one[k] = false;
    out.push_back(one);
    out.push_back(all_but_one);
  }
  for (int r = 0; r < 40 && n > 2; ++r) {
    std::vector<bool> pick(n);
    for (size_t i = 0; i < n; ++i) pick[i] = (rng() & 1) != 0;
    out.push_back(pick);
  }
  return out;
}

TEST_P(AppendInterrupted, PowerLossKeepsAnySubsetOfUnsyncedWrites) {
  Scenario s(GetParam());
  s.restore();
  platform::FileOpLog log;
  {
    platform::ScopedFaultPlan plan({.log = log.sink()});
    Status done = append_pages(s.path, s.added);
    ASSERT_TRUE(done.ok()) << done.message();
  }
  // Every mutating operation is on the archive itself; a cut is one of them
  // exactly when there was a tail to cut.
  EXPECT_EQ(std::count_if(log.ops().begin(), log.ops().end(),
                          [](const platform::LoggedFileOp& op) { return op.op == platform::FileOp::kSetLength; }),
            GetParam() ? 1 : 0);
  std::vector<size_t> syncs;
  for (size_t i = 0; i < log.ops().size(); ++i) {
    ASSERT_EQ(log.ops()[i].path, s.path);
    if (log.ops()[i].op == platform::FileOp::kSync) syncs.push_back(i);
  }
  // Recovery offset stored; bundles and tables; trailer; header.
  ASSERT_EQ(syncs.size(), 4u);

  std::mt19937 rng(20261214);
  size_t outcomes = 0;
  for (size_t completed = 0; completed <= syncs.size(); ++completed) {
    // Everything before the last completed sync is durable.
    const size_t durable_end = completed == 0 ? 0 : syncs[completed - 1];
    const size_t pending_end = completed == syncs.size() ? log.ops().size() : syncs[completed];
    std::vector<uint8_t> durable = s.pristine;
    for (size_t i = 0; i < durable_end; ++i) {
      for (const Unit& u : units_of(log.ops()[i])) apply_unit(durable, u);
    }
    std::vector<Unit> pending;
    for (size_t i = durable_end; i < pending_end; ++i) {
      for (Unit& u : units_of(log.ops()[i])) pending.push_back(std::move(u));
    }
    // Once the trailer's sync has completed the append is committed.
    const bool committed = completed >= syncs.size() - 1;
    for (const std::vector<bool>& pick : subsets(pending.size(), rng)) {
      std::vector<uint8_t> image = durable;
      std::string kept;
      for (size_t i = 0; i < pending.size(); ++i) {
        if (!pick[i]) continue;
        apply_unit(image, pending[i]);
        kept += std::to_string(i) + " ";
      }
      write_file(s.path, image);
      s.check_outcome("power lost after " + std::to_string(completed) + " syncs, keeping units [ " + kept + "] of " +
                          std::to_string(pending.size()),
                      committed);
      if (HasFatalFailure()) return;
      ++outcomes;
    }
  }
  RecordProperty("outcomes", static_cast<int>(outcomes));
  EXPECT_GT(outcomes, 20u);
}

INSTANTIATE_TEST_SUITE_P(OldArchive, AppendInterrupted, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAbandonedTail" : "Clean";
                         });

}  // namespace
}  // namespace sorvane::archive
