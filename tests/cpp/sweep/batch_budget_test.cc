/*
 * Tests how the batch byte budget is parsed from its environment variable and read from the
 * process environment. The cases show the accepted form: optional surrounding Unicode White_Space,
 * at most one plus sign, then only ASCII decimal digits that fit in uint64. Anything else,
 * including an unset or empty variable, gives kDefault.
 */
#include "sweep/batch_budget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace sorvane::sweep {
namespace {

// The budget expected whenever the variable is unset, empty or unparsable.
constexpr uint64_t kDefault = 1073741824;

// Sets the variable, or removes it for nothing.
void set_variable(const char* value) {
  const std::string name(kBatchBytesVariable);
#ifdef _WIN32
  ASSERT_EQ(_putenv_s(name.c_str(), value ? value : ""), 0);  // "" removes it
#else
  // setenv's third argument 1 overwrites an existing value. unsetenv removes the variable for a
  // null value.
  ASSERT_EQ(value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str()), 0);
#endif
}

TEST(BatchBudget, ParsesTheVariable) {
  struct Case {
    std::optional<std::string> value;
    uint64_t budget;
  };
  // Leading zeros are accepted, and the top of the range is exact: 2^64 - 1 parses, while 2^64
  // overflows and gives kDefault rather than wrapping. The last case keeps an embedded NUL by
  // giving the length 3 explicitly, and that NUL makes the value invalid.
  const Case cases[] = {
      {std::nullopt, kDefault},
      {"", kDefault},
      {"1048576", 1048576},
      {" +1048576\t\n", 1048576},
      {"0", 0},
      {"+0", 0},
      {"000123", 123},
      {"18446744073709551615", UINT64_MAX},  // 2^64 - 1
      {"18446744073709551616", kDefault},    // 2^64
      {"99999999999999999999", kDefault},
      {"1e9", kDefault},
      {"-5", kDefault},
      {"-0", kDefault},
      {"+", kDefault},
      {"-", kDefault},
      {"++5", kDefault},
      {"+-5", kDefault},
      {"+ 5", kDefault},
      {"5 5", kDefault},
      {"0x10", kDefault},
      {"  ", kDefault},
      {"\xC2\xA0" "42\xE3\x80\x80", 42},          // no-break space, ideographic space
      {"\xE2\x80\xA8" "7\xC2\x85", 7},             // line separator, next line
      {"\xE2\x80\x8B" "7", kDefault},              // zero width space is not White_Space
      {"\xEF\xBC\x97", kDefault},                  // fullwidth digit seven
      {"12\xFF", kDefault},                        // not valid UTF-8
      {std::string("1\0" "2", 3), kDefault},
  };
  for (const Case& c : cases) {
    // Each case is traced by its quoted value, or by "unset" for nullopt.
    SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : "unset");
    const std::optional<std::string_view> value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    EXPECT_EQ(parse_batch_budget(value), c.budget);
  }
}

TEST(BatchBudget, ReadsTheEnvironment) {
  set_variable(" +4096 ");
  EXPECT_EQ(read_batch_bytes_variable(), std::optional<std::string>(" +4096 "));
  EXPECT_EQ(read_batch_budget(), 4096u);
  // Removing the variable returns both calls to their unset results.
  set_variable(nullptr);
  EXPECT_EQ(read_batch_bytes_variable(), std::nullopt);
  EXPECT_EQ(read_batch_budget(), kDefault);
}

}  // namespace
}  // namespace sorvane::sweep
