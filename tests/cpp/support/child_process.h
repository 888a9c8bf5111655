// Other processes for tests: a registered entry run in a child process that
// the test waits for or kills. On POSIX the child is a fork of the test; on
// Windows it is the test program run again for the current test alone,
// whose set-up hands over to the entry before the test body runs.
#pragma once

#include <cstdint>
#include <string>

namespace sorvane::test_support {

// What a child runs; its result is the child's exit code.
using ChildEntry = int (*)(const std::string& arg);

// Registers `entry` under `name` (SORVANE_CHILD_ENTRY does it).
bool register_child_entry(const char* name, ChildEntry entry);
// The entry registered under `name`, or null.
ChildEntry find_child_entry(const std::string& name);

// Defines and registers a child entry:
//   SORVANE_CHILD_ENTRY(write_then_stop, arg) { ...; return 0; }
#define SORVANE_CHILD_ENTRY(entry, arg)                                                                    \
  static int entry(const std::string& arg);                                                                \
  [[maybe_unused]] static const bool entry##_registered =                                                  \
      ::sorvane::test_support::register_child_entry(#entry, &entry);                                        \
  static int entry(const std::string& arg)

class ChildProcess {
 public:
  // Starts the entry `name` with `arg` in a new process; the test fails
  // (and the result is not started()) when the system refuses.
  static ChildProcess start(const std::string& name, const std::string& arg);

  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and reaped.
  ~ChildProcess();

  bool started() const { return id_ != kNone; }
  // Waits for the child's end: its exit code, or -1 when a signal ended it.
  int wait();
  // Ends the child at once, as a crash would (SIGKILL, TerminateProcess),
  // and reaps it.
  void kill();

 private:
  static constexpr intptr_t kNone = -1;
  explicit ChildProcess(intptr_t id) : id_(id) {}
  intptr_t id_ = kNone;  // a pid on POSIX, a process HANDLE on Windows
};

// Runs the entry `name` with `arg` in a child and gives its exit code.
int run_child(const std::string& name, const std::string& arg);

}  // namespace sorvane::test_support
