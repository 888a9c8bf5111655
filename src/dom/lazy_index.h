// A sorted index that a finished store builds on first need instead of at
// parse time: most queries bind without looking a name up, and sorting the
// symbol tables costs about a tenth of a parse. Readers may race on the first
// use; one of them builds and the others wait for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace sorvane::dom {

class LazyIndex {
 public:
  LazyIndex() = default;
  // Moves hand a finished store around; they never run while it is read.
  LazyIndex(LazyIndex&& other) noexcept { take(other); }
  LazyIndex& operator=(LazyIndex&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  // A copy holds the index when the original had built it.
  LazyIndex(const LazyIndex& other) {
    std::lock_guard<std::mutex> lock(other.mutex_);
    index_ = other.index_;
    built_.store(other.built_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  LazyIndex& operator=(const LazyIndex& other) {
    if (this != &other) {
      LazyIndex copy(other);
      take(copy);
    }
    return *this;
  }

  // The index, made by `build()` (returning std::vector<uint16_t>) on the
  // first call. A build that throws leaves it unbuilt for the next call.
  template <class Build>
  std::span<const uint16_t> get(Build&& build) const {
    if (!built_.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!built_.load(std::memory_order_relaxed)) {
        index_ = build();
        built_.store(true, std::memory_order_release);
      }
    }
    return index_;
  }
  bool built() const { return built_.load(std::memory_order_acquire); }

 private:
  void take(LazyIndex& other) {
    index_ = std::move(other.index_);
    built_.store(other.built_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.index_.clear();
    other.built_.store(false, std::memory_order_relaxed);
  }

  mutable std::mutex mutex_;
  mutable std::atomic<bool> built_{false};
  mutable std::vector<uint16_t> index_;
};

}  // namespace sorvane::dom
