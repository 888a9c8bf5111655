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

uint64_t forks_so_far() {
  // Registered before the first stamp is made, so every fork after it counts.
  // Should registration fail, the process id still tells a child apart.
  [[maybe_unused]] static const bool registered = ::pthread_atfork(nullptr, nullptr, count_fork_in_child) == 0;
  return forks_seen.load(std::memory_order_relaxed);
}

}  // namespace

ProcessStamp::ProcessStamp() : forks_(forks_so_far()), process_id_(::getpid()) {}

bool ProcessStamp::is_current() const { return forks_ == forks_so_far() && process_id_ == ::getpid(); }

}  // namespace sorvane::platform
