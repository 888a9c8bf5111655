// Texts and pages built to make a naive matcher backtrack exponentially or
// run out of stack. Each must finish well under a second with the right count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/log.h"
#include "css/error.h"
#include "css/match.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using Clock = std::chrono::steady_clock;

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Timed {
  const char* css;
  uint64_t expected;
};

void check_counts(const testing::Page& page, std::initializer_list<Timed> cases) {
  for (const Timed& c : cases) {
    SCOPED_TRACE(c.css);
    OwnedSelector s = testing::compile(c.css);
    auto start = Clock::now();
    EXPECT_EQ(count_matches(s.list(), page.view, 0), c.expected);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
  }
}

constexpr int kDepth = 4000;

TEST(MatchComplexity, DeepUnclosedNesting) {
  testing::Page page(repeat("<div>", kDepth) + "<p>");
  check_counts(page, {
                         {"x div div div div", 0},
                         {"x div div div div p", 0},
                         {"div div div div p", 1},
                         {"div > div > div x", 0},
                         {"div x > div div", 0},
                         {"div:not(:has(x)) div p", 1},
                         {"div:has(div div div x)", 0},
                         {"div:has(> div div > div x)", 0},
                         {"div:has(div div div p)", kDepth - 3},
                         {":has(:has(:has(:has(x))))", 0},
                         {":has(:has(:has(:has(p))))", kDepth - 3},
                         {":is(:is(:is(:is(x div) div) div) div)", 0},
                         {"div :is(div :is(div :is(div x)))", 0},
                         {":not(:is(x div)) :not(:is(x div)) :not(:is(x div)) p", 1},
                         {":is(:is(:is(div :not(p) p) div) div)", 0},
                     });
}

TEST(MatchComplexity, LongSiblingChains) {
  testing::Page page("<div>" + repeat("<i></i>", kDepth) + "<b></b></div>");
  check_counts(page, {
                         {"x ~ i ~ i ~ i ~ b", 0},
                         {"i ~ i ~ i ~ i ~ x", 0},
                         {"i ~ i ~ i ~ b", 1},
                         {"x + i ~ i + i ~ b", 0},
                         {"i:has(~ i ~ i ~ x)", 0},
                         {"i:has(~ i ~ i ~ b)", kDepth - 2},
                         {"i:has(~ i + i ~ b)", kDepth - 2},
                         {"div:has(i ~ i ~ i ~ x)", 0},
                         {"div:has(> i ~ i ~ x)", 0},
                         {"i:not(:has(~ x)) ~ i ~ b", 1},
                     });
}

TEST(MatchComplexity, ManyParts) {
  testing::Page page(repeat("<div>", 300) + "<p>");
  std::string deep = repeat("div ", 20000) + "p";
  std::string siblings = repeat("div ~ ", 20000) + "p";
  std::string list = repeat("div p x, ", 20000) + "p";
  for (const std::string* css : {&deep, &siblings, &list}) {
    auto start = Clock::now();
    OwnedSelector s = testing::compile(*css);
    EXPECT_EQ(count_matches(s.list(), page.view, 0), css == &list ? 1u : 0u);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
  }
}

// The lowest stack address that a trace line was written from.
uintptr_t g_lowest_stack = 0;
void note_stack(log::Level, std::string_view) {
  char probe;
  g_lowest_stack = std::min(g_lowest_stack, reinterpret_cast<uintptr_t>(&probe));
}

std::string nested(const char* open, const char* inner) {
  std::string css;
  for (unsigned i = 0; i < kMaxSelectorNesting; ++i) css += open;
  return css + inner + std::string(kMaxSelectorNesting, ')');
}

// The deepest selectors the parser accepts, parsed and matched, stay far from
// the 1 MB stack of a worker thread.
TEST(MatchComplexity, DeepestSelectorsUseLittleStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "frames under AddressSanitizer are not representative";
#endif
  testing::Page page(repeat("<div><p>", 100) + "<b>");
  std::string mixed;
  for (unsigned i = 0; i < kMaxSelectorNesting; ++i) mixed += i % 3 == 0 ? "div:not(" : i % 3 == 1 ? "p :is(" : ":has(> ";
  mixed += "div b" + std::string(kMaxSelectorNesting, ')');
  constexpr uint64_t kUnchecked = UINT64_MAX;
  struct Case {
    std::string css;
    uint64_t expected;
  } cases[] = {
      {nested(":is(", "div b"), 1},
      {nested(":has(", "b"), 200 - (kMaxSelectorNesting - 1)},
      {nested(":not(", "b"), 1},
      {mixed, kUnchecked},
  };
  char top;
  g_lowest_stack = reinterpret_cast<uintptr_t>(&top);
  log::set_sink(note_stack, log::Level::kDebug);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    Result<OwnedSelector> s = compile_owned_selector(c.css);
    ASSERT_TRUE(s.ok()) << s.status().message();
    uint64_t count = count_matches(s->list(), page.view, 0);
    if (c.expected != kUnchecked) {
      EXPECT_EQ(count, c.expected);
    }
  }
  log::set_sink(nullptr, log::Level::kOff);
  size_t used = reinterpret_cast<uintptr_t>(&top) - g_lowest_stack;
  EXPECT_LT(used, 256u * 1024) << used << " bytes";
  RecordProperty("stack_bytes", static_cast<int>(used));
}

}  // namespace
}  // namespace sorvane::css
