/*
 * Implements SerialWorker with one mutex and one condition variable, notified on every change to
 * the queue, running_, stopping_ or failure_. enqueue waits for room, run pops one task at a time
 * and releases the lock while it runs, and a caught exception is held in failure_ until enqueue or
 * drain rethrows it.
 */
#include "archive/serial_worker.h"

#include <system_error>

namespace sorvane::archive {

SerialWorker::SerialWorker(size_t max_waiting_weight) : max_waiting_weight_(max_waiting_weight) {
  try {
    // thread_ is the last member, so the lambda's this sees every other member already
    // constructed.
    thread_ = std::thread([this] { run(); });
    threaded_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: submit runs each task itself.
  }
}

SerialWorker::~SerialWorker() {
  // Without a thread nothing was queued and nothing needs joining.
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SerialWorker::rethrow_failure(std::unique_lock<std::mutex>& lock) {
  if (!failure_) return;
  // Cleared before rethrowing, so each failure is reported once.
  std::exception_ptr failure = std::exchange(failure_, nullptr);
  lock.unlock();
  std::rethrow_exception(failure);
}

void SerialWorker::enqueue(size_t weight, std::unique_ptr<Task> task) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] {
    // An empty queue always admits the task, so a task heavier than the limit still gets in rather
    // than waiting forever.
    return failure_ || waiting_.empty() || waiting_weight_ + weight <= max_waiting_weight_;
  });
  rethrow_failure(lock);
  waiting_.push_back(Waiting{std::move(task), weight});
  waiting_weight_ += weight;
  lock.unlock();
  changed_.notify_all();
}

void SerialWorker::drain() {
  if (!threaded_) return;
  std::unique_lock<std::mutex> lock(mu_);
  // running_ covers the task that was popped but has not finished, which has already left
  // waiting_.
  changed_.wait(lock, [&] { return failure_ || (waiting_.empty() && !running_); });
  rethrow_failure(lock);
}

void SerialWorker::run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    // Stopping takes precedence over tasks still waiting, which are dropped with the deque.
    if (stopping_) return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      next.task->run();
    } catch (...) {
      failure = std::current_exception();
    }
    // The task's memory goes before the lock is taken again.
    next.task.reset();
    lock.lock();
    running_ = false;
    // The weight is released only once the task is done, so a running task still counts against
    // the limit.
    waiting_weight_ -= next.weight;
    // Only the first failure is kept until it is rethrown.
    if (failure && !failure_) failure_ = failure;
    changed_.notify_all();
  }
}

}  // namespace sorvane::archive
