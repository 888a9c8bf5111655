#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/cpu.h"
#include "platform/env.h"

namespace sorvane::platform {
namespace {

TEST(Processors, CountTheProcessAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  unsigned n = available_processors();
  EXPECT_GE(n, 1u);
  EXPECT_EQ(n, static_cast<unsigned>(CPU_COUNT(&set)));
}

// As under `taskset -c <cpu>`: a child pinned to one processor sees one.
TEST(Processors, FollowANarrowedAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  int first = 0;
  while (!CPU_ISSET(first, &set)) ++first;
  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(2);
    ::_exit(available_processors() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Env, ReadsRawBytesAndTellsUnsetFromEmpty) {
  const char* name = "SORVANE_PLATFORM_TEST_VARIABLE";
  ::unsetenv(name);
  EXPECT_EQ(read_env_var(name), std::nullopt);

  ::setenv(name, "", 1);
  EXPECT_EQ(read_env_var(name), std::optional<std::string>(""));

  // Not UTF-8: handed over as it is, for the caller to judge.
  ::setenv(name, " 12\xff\xfe ", 1);
  EXPECT_EQ(read_env_var(name), std::optional<std::string>(" 12\xff\xfe "));
  ::unsetenv(name);

  EXPECT_EQ(read_env_var(""), std::nullopt);
  EXPECT_EQ(read_env_var("PATH=x"), std::nullopt);
  EXPECT_EQ(read_env_var(std::string("PATH\0", 5)), std::nullopt);
}

}  // namespace
}  // namespace sorvane::platform
