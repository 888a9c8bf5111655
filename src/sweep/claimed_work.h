// Work split into numbered items that threads of this call claim one at a
// time from a shared counter, so a thread that meets large items takes fewer.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace sorvane::sweep {

// Runs work(i) once for every i below `count`, on up to `threads` threads
// started here (none when there is no item), and returns when every item is
// done. `work` must not throw. When the platform refuses a thread, the
// threads already started do the rest; when it refuses the first one, the
// calling thread does it all.
template <class Work>
void run_claimed_work(size_t count, unsigned threads, const Work& work) {
  if (count == 0) return;
  std::atomic<size_t> next{0};
  auto drain = [&] {
    // Only the uniqueness of each claim matters; the join publishes the writes.
    for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      work(i);
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(drain);
    } catch (const std::exception&) {
      // Refused (std::system_error) or out of memory: the threads started
      // must still be joined, so no exception may leave before the joins.
      break;
    }
  }
  if (pool.empty()) drain();
  for (std::thread& t : pool) t.join();
}

}  // namespace sorvane::sweep
