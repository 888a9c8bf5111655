// One thread that runs the tasks handed to it one at a time, in the order
// they came, beside the thread that hands them over. At most a bounded weight
// of tasks waits: handing over more waits for room. An exception that ends a
// task reaches the caller at its next submit or drain. When no thread can be
// started, each task runs on the calling thread as it is handed over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace sorvane::archive {

class SerialWorker {
 public:
  explicit SerialWorker(size_t max_waiting_weight);
  // Tasks still waiting are dropped; the thread is joined.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  bool threaded() const { return threaded_; }

  // Hands over `task` (a move-only callable taking nothing) of `weight`.
  template <class F>
  void submit(size_t weight, F&& task) {
    auto owned = std::make_unique<TaskOf<std::decay_t<F>>>(std::forward<F>(task));
    if (!threaded_) {
      owned->run();
      return;
    }
    enqueue(weight, std::move(owned));
  }

  // Waits until every task handed over has run.
  void drain();

 private:
  struct Task {
    virtual ~Task() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct TaskOf final : Task {
    explicit TaskOf(F f) : fn(std::move(f)) {}
    void run() override { fn(); }
    F fn;
  };
  struct Waiting {
    std::unique_ptr<Task> task;
    size_t weight = 0;
  };

  void enqueue(size_t weight, std::unique_ptr<Task> task);
  void run();
  void rethrow_failure(std::unique_lock<std::mutex>& lock);

  const size_t max_waiting_weight_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  size_t waiting_weight_ = 0;
  bool running_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  bool threaded_ = false;
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace sorvane::archive
