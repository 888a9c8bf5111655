#include "sweep/claimed_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace sorvane::sweep
