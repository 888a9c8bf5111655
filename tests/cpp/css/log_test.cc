// The logging facade: nothing is formatted, and no argument evaluated, unless
// a sink wants the level; the selector parser and matcher write trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane {
namespace {

// keep is passed as a plain function, so captured lines go into this global, which SetUp clears
// before each test.
std::vector<std::string> g_lines;
void keep(log::Level, std::string_view line) { g_lines.emplace_back(line); }

struct Counted {
  int* formatted;
};
// Found as the formatter for Counted, so each time a Counted argument is actually formatted the
// caller's counter goes up by one.
void append_log_value(std::string& out, const Counted& c) {
  ++*c.formatted;
  out += "counted";
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { g_lines.clear(); }
  // Leaves the process with no sink, so later tests start from the no-sink state.
  void TearDown() override { log::set_sink(nullptr, log::Level::kOff); }
};

TEST_F(LogTest, NoSinkFormatsNothing) {
  int formatted = 0;
  int evaluated = 0;
  // With no sink, ++evaluated must never run, so the macro has to skip evaluating its arguments
  // and not merely skip formatting them.
  SV_LOG_DEBUG("x {} {}", Counted{&formatted}, ++evaluated);
  EXPECT_EQ(formatted, 0);
  EXPECT_EQ(evaluated, 0);
  EXPECT_FALSE(log::enabled(log::Level::kError));
}

TEST_F(LogTest, ASinkGetsItsLevelsOnly) {
  int formatted = 0;
  log::set_sink(keep, log::Level::kInfo);
  SV_LOG_DEBUG("hidden {}", Counted{&formatted});
  SV_LOG(log::Level::kInfo, "shown {} and {}", Counted{&formatted}, 42);
  // Only the info line reaches formatting: the debug line, which is below the sink's level,
  // formats nothing.
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(g_lines, std::vector<std::string>{"shown counted and 42"});
}

TEST_F(LogTest, SelectorsWriteTraceLines) {
  log::set_sink(keep, log::Level::kDebug);
  css::testing::Page page("<div><p></p></div>");
  // The double space places the second tag selector at 6, which the trace shows. The check line
  // prints the selector as "div > p", with the spacing normalized.
  css::OwnedSelector s = css::testing::compile("div  >p");
  EXPECT_EQ(css::count_matches(s.list(), page.view, 0), 1u);
  auto has = [](const std::string& line) { return std::find(g_lines.begin(), g_lines.end(), line) != g_lines.end(); };
  EXPECT_TRUE(has("Trying to parse tag selector at 0"));
  EXPECT_TRUE(has("Trying to parse tag selector at 6"));
  EXPECT_TRUE(has("Checking selector: div > p"));
}

}  // namespace
}  // namespace sorvane
