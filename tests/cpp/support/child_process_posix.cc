/*
 * Starts a child by forking the test process, which then calls the registered entry and exits with
 * its result. wait takes the pid out with an exchange, so a child is reaped once and the
 * destructor sees it as no longer started. kill sends SIGKILL and then waits.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "child_process.h"

namespace sorvane::test_support {

ChildProcess ChildProcess::start(const std::string& name, const std::string& arg) {
  ChildEntry entry = find_child_entry(name);
  EXPECT_NE(entry, nullptr) << "no child entry " << name;
  if (entry == nullptr) return ChildProcess();
  pid_t pid = ::fork();
  EXPECT_NE(pid, -1) << "fork failed";
  if (pid == -1) return ChildProcess();
  // Destructors and stdio belong to the parent: the child leaves without them.
  if (pid == 0) std::_Exit(entry(arg));
  return ChildProcess(pid);
}

int ChildProcess::wait() {
  // The id is cleared before waiting, so a later kill() or destructor does not act on this pid
  // again.
  pid_t pid = static_cast<pid_t>(std::exchange(id_, kNone));
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal, such as one that kill() sent, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::kill() {
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  wait();
}

}  // namespace sorvane::test_support
