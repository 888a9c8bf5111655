#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "platform/process.h"

namespace sorvane::platform {
namespace {

// Raised in every child as fork() returns there, so that a stamp made before
// the fork never matches again, even in a child that was given its parent's
// process id after the parent ended.
std::atomic<uint64_t> forks_seen{0};

void count_fork_in_child() { forks_seen.fetch_add(1, std::memory_order_relaxed); }

// Registered before the first stamp is made, so every fork after it counts.
bool counting_forks() {
  static const bool registered = ::pthread_atfork(nullptr, nullptr, count_fork_in_child) == 0;
  return registered;
}

}  // namespace

ProcessStamp::ProcessStamp() : process_id_(::getpid()) {
  counting_forks();
  forks_ = forks_seen.load(std::memory_order_relaxed);
}

// The count alone answers, with no system call; only should registration
// have failed does the process id tell a child apart.
bool ProcessStamp::is_current() const {
  if (counting_forks()) return forks_ == forks_seen.load(std::memory_order_relaxed);
  return process_id_ == ::getpid();
}

}  // namespace sorvane::platform
