#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "os_support.h"
#include "platform/cpu.h"
#include "platform/env.h"

namespace sorvane::platform {
namespace {

TEST(Processors, CountTheProcessAffinity) {
  unsigned n = available_processors();
  EXPECT_GE(n, 1u);
  EXPECT_EQ(n, test_support::affinity_processor_count());
}

SORVANE_CHILD_ENTRY(count_on_one_processor, arg) {
  if (!test_support::pin_to_first_processor()) return 2;
  return available_processors() == 1 ? 0 : 1;
}

// As under `taskset -c <cpu>` or `start /affinity 1`: a child pinned to one
// processor sees one.
TEST(Processors, FollowANarrowedAffinity) {
  EXPECT_EQ(test_support::run_child("count_on_one_processor", ""), 0);
}

TEST(Env, ReadsRawBytesAndTellsUnsetFromEmpty) {
  const std::string name = "SORVANE_PLATFORM_TEST_VARIABLE";
  ASSERT_TRUE(test_support::set_env(name, std::nullopt));
  EXPECT_EQ(read_env_var(name), std::nullopt);

  ASSERT_TRUE(test_support::set_env(name, ""));
  EXPECT_EQ(read_env_var(name), std::optional<std::string>(""));

  ASSERT_TRUE(test_support::set_env(name, "1048576"));
  EXPECT_EQ(read_env_var(name), std::optional<std::string>("1048576"));

  // Not Unicode: handed over as bytes that are not UTF-8, for the caller
  // to judge.
  std::string expected = test_support::set_env_not_unicode(name);
  EXPECT_EQ(read_env_var(name), std::optional<std::string>(expected));
  ASSERT_TRUE(test_support::set_env(name, std::nullopt));

  EXPECT_EQ(read_env_var(""), std::nullopt);
  EXPECT_EQ(read_env_var("PATH=x"), std::nullopt);
  EXPECT_EQ(read_env_var(std::string("PATH\0", 5)), std::nullopt);
}

}  // namespace
}  // namespace sorvane::platform
