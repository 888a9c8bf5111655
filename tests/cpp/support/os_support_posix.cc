/*
 * Gives the POSIX bodies for the test helpers. Affinity goes through sched_getaffinity and
 * sched_setaffinity, and the environment through setenv and unsetenv. The error codes are fixed
 * errno values. The lock probe opens its own descriptor, so flock treats it as another open file
 * description.
 */
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "os_support.h"

namespace sorvane::test_support {

unsigned affinity_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A failed query gives 0 processors.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

bool pin_to_first_processor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return false;
  // The lowest-numbered processor in the current set is kept; for the set {2, 3} the process is
  // pinned to 2.
  int first = 0;
  while (!CPU_ISSET(first, &set)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0;
}

bool set_env(const std::string& name, const std::optional<std::string>& value) {
  return (value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) == 0;
}

std::string set_env_not_unicode(const std::string& name) {
  const std::string bytes = " 12\xff\xfe ";
  set_env(name, bytes);
  return bytes;  // handed over as they are
}

int not_found_code() { return ENOENT; }
int write_on_read_only_code() { return EBADF; }

bool locked_elsewhere(const std::string& path) {
  // A fresh open, separate from any descriptor the caller holds, so a lock held elsewhere
  // conflicts with it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) return false;
  // LOCK_NB makes a held lock fail at once rather than block. If the lock is free it is taken,
  // then released by the close.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

}  // namespace sorvane::test_support
