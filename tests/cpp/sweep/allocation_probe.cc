/*
 * Replaces the program's global operator new and delete so that an AllocationProbe can record the
 * largest request and make a chosen allocation throw std::bad_alloc. All probe state is
 * thread_local, so allocations on other threads are neither counted nor failed. Constructing a
 * probe resets the state and starts watching. Destroying it stops watching and cancels any pending
 * failure.
 */
#include "allocation_probe.h"

#include <cstdlib>
#include <new>

namespace sorvane::sweep::testing {
namespace {

thread_local bool watching = false;
thread_local size_t largest_seen = 0;
thread_local long fail_countdown = -1;  // -1: never

void* allocate(size_t size) {
  if (watching) {
    if (size > largest_seen) largest_seen = size;
    // A countdown of 0 means this allocation fails. It is reset to -1 before throwing, so it fails
    // only once and a retry succeeds: fail_after(2) lets two allocations pass and the third
    // throws.
    if (fail_countdown == 0) {
      fail_countdown = -1;
      throw std::bad_alloc();
    }
    if (fail_countdown > 0) --fail_countdown;
  }
  // malloc(0) may return null, which would look like running out of memory, so a zero-size request
  // asks for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

AllocationProbe::AllocationProbe() {
  largest_seen = 0;
  fail_countdown = -1;
  watching = true;
}
AllocationProbe::~AllocationProbe() {
  watching = false;
  fail_countdown = -1;
}
size_t AllocationProbe::largest() const { return largest_seen; }
void AllocationProbe::fail_after(size_t n) { fail_countdown = static_cast<long>(n); }
void AllocationProbe::stop_failing() { fail_countdown = -1; }

}  // namespace sorvane::sweep::testing

void* operator new(size_t size) { return sorvane::sweep::testing::allocate(size); }
void* operator new[](size_t size) { return sorvane::sweep::testing::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
