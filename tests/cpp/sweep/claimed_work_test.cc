#include "sweep/claimed_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sweep/scan_table_rows.h"

namespace sorvane::sweep {
namespace {

// Every item runs once, on threads of the call and never on the caller,
// which only waits; no more threads than asked for take part.
TEST(ClaimedWork, EachItemOnceOnThreadsOfTheCall) {
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    constexpr size_t kItems = 500;
    std::vector<std::atomic<int>> runs(kItems);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    run_claimed_work(kItems, threads, [&](size_t i) {
      runs[i].fetch_add(1);
      std::lock_guard<std::mutex> lock(mutex);
      workers.insert(std::this_thread::get_id());
    });
    for (size_t i = 0; i < kItems; ++i) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
    EXPECT_GE(workers.size(), 1u);
    EXPECT_LE(workers.size(), threads);
  }
}

TEST(ClaimedWork, NoItemsStillEnds) {
  int runs = 0;
  run_claimed_work(0, 4, [&](size_t) { ++runs; });
  EXPECT_EQ(runs, 0);
}

// The rows of a scan are freed on threads of the call, each once.
TEST(ClaimedWork, ReleasingRowsLeavesNone) {
  std::vector<ScanTableSweepRow> rows(300);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].key = std::string(40, 'k');
    rows[i].payload.row_count = 1;
    rows[i].payload.attrs.push_back({std::string(100, 'v'), {100}, {1}});
  }
  release_scan_table_rows(rows, 4);
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace sorvane::sweep
