// Texts and pages built to make a naive matcher backtrack exponentially, go
// quadratic over long lists or run out of stack. Growth is shown by counting
// the matcher's steps (SelectIter::work) on a page of size n and of size 4n:
// linear work grows 4 times, quadratic work 16 times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "common/log.h"
#include "css/error.h"
#include "css/match.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Counted {
  uint64_t matches = 0;
  uint64_t work = 0;
};

Counted run(const testing::Page& page, std::string_view css) {
  OwnedSelector s = testing::compile(css);
  SelectIter it(s.list(), page.view, 0);
  Counted r;
  while (it.next() != dom::kNoNode) ++r.matches;
  r.work = it.work();
  return r;
}

// Linear work, with a wide margin: 4 times the page may cost at most 6 times
// the steps (quadratic growth would cost 16 times).
constexpr double kLinearAtFourTimes = 6.0;

struct Shape {
  const char* css;
  std::function<uint64_t(int n)> expected;  // matches on the page of size n
};

// Each shape on the page of size n and on that of size 4n: the right number
// of matches, and work that grows linearly.
void check_linear(const std::function<std::string(int)>& page_of, int n, std::initializer_list<Shape> shapes) {
  testing::Page small(page_of(n));
  testing::Page large(page_of(4 * n));
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.css);
    Counted a = run(small, shape.css);
    Counted b = run(large, shape.css);
    EXPECT_EQ(a.matches, shape.expected(n));
    EXPECT_EQ(b.matches, shape.expected(4 * n));
    ASSERT_GT(a.work, 0u);
    double growth = static_cast<double>(b.work) / static_cast<double>(a.work);
    EXPECT_LT(growth, kLinearAtFourTimes) << a.work << " steps at n = " << n << ", " << b.work << " at 4n";
  }
}

auto fixed(uint64_t count) {
  return [count](int) { return count; };
}
auto less(int k) {
  return [k](int n) { return static_cast<uint64_t>(n - k); };
}
auto half_up() {
  return [](int n) { return static_cast<uint64_t>((n + 1) / 2); };
}

// One div holding n paragraphs: the long flat lists of real pages.
std::string wide(int n) { return "<div>" + repeat("<p>x</p>", n) + "</div>"; }

TEST(MatchComplexity, StructuralPseudoClassesOnOneWideParent) {
  check_linear(wide, 2000, {
                               {"p:nth-child(2n+1)", half_up()},
                               {"p:nth-last-child(2n+1)", half_up()},
                               {"p:nth-of-type(2n+1)", half_up()},
                               {"p:nth-last-of-type(2n+1)", half_up()},
                               {":nth-child(2)", fixed(1)},
                               {"p:first-of-type, p:last-of-type", fixed(2)},
                               {"p:only-child, p:only-of-type", fixed(0)},
                               {"p:first-child, p:last-child", fixed(2)},
                           });
}

TEST(MatchComplexity, SiblingCombinatorsOnOneWideParent) {
  check_linear(wide, 2000, {
                               {":nth-child(2) ~ p", less(2)},
                               {":first-child ~ p", less(1)},
                               {":nth-last-child(2) ~ p", fixed(1)},
                               {"p:nth-of-type(3) ~ p ~ p", less(4)},
                               {"x ~ p", fixed(0)},
                               {":nth-child(2) + p ~ p", less(3)},
                               {"div :nth-child(2) ~ p", less(2)},
                               {"p:not(:nth-child(2) ~ p)", fixed(2)},
                               {"p:is(:first-child ~ :nth-child(2n) ~ p)", less(2)},
                               {":has(~ :nth-child(2))", fixed(1)},
                               {":has(~ :nth-last-child(2))", less(2)},
                               {"p:has(~ p:last-child)", less(1)},
                               {":has(+ :nth-child(2n))", half_up()},
                           });
}

// n divs, each inside the one before; with a p at the bottom or without.
std::string chain(int n) { return repeat("<div>", n) + "<p>"; }
std::string bare_chain(int n) { return repeat("<div>", n); }

TEST(MatchComplexity, NestedHasOnAChain) {
  check_linear(chain, 1000, {
                                {":has(:not(:has(p)))", less(0)},
                                {":has(:not(:has(x)))", less(0)},
                                {"div:not(:has(p))", fixed(0)},
                                {":has(> :not(:has(p)))", fixed(1)},
                            });
  check_linear(bare_chain, 1000, {
                                     {":has(:not(:has(div)))", less(1)},
                                     {":has(:not(:has(p)))", less(1)},
                                 });
}

TEST(MatchComplexity, DeepUnclosedNesting) {
  auto page = [](int n) { return repeat("<div>", n) + "<p>"; };
  check_linear(page, 1000, {
                               {"x div div div div", fixed(0)},
                               {"x div div div div p", fixed(0)},
                               {"div div div div p", fixed(1)},
                               {"div > div > div x", fixed(0)},
                               {"div x > div div", fixed(0)},
                               {"div:not(:has(x)) div p", fixed(1)},
                               {"div:has(div div div x)", fixed(0)},
                               {"div:has(> div div > div x)", fixed(0)},
                               {"div:has(div div div p)", less(3)},
                               {":has(:has(:has(:has(x))))", fixed(0)},
                               {":has(:has(:has(:has(p))))", less(3)},
                               {":is(:is(:is(:is(x div) div) div) div)", fixed(0)},
                               {"div :is(div :is(div :is(div x)))", fixed(0)},
                               {":not(:is(x div)) :not(:is(x div)) :not(:is(x div)) p", fixed(1)},
                               {":is(:is(:is(div :not(p) p) div) div)", fixed(0)},
                           });
}

TEST(MatchComplexity, LongSiblingChains) {
  auto page = [](int n) { return "<div>" + repeat("<i></i>", n) + "<b></b></div>"; };
  check_linear(page, 1000, {
                               {"x ~ i ~ i ~ i ~ b", fixed(0)},
                               {"i ~ i ~ i ~ i ~ x", fixed(0)},
                               {"i ~ i ~ i ~ b", fixed(1)},
                               {"x + i ~ i + i ~ b", fixed(0)},
                               {"i:has(~ i ~ i ~ x)", fixed(0)},
                               {"i:has(~ i ~ i ~ b)", less(2)},
                               {"i:has(~ i + i ~ b)", less(2)},
                               {"div:has(i ~ i ~ i ~ x)", fixed(0)},
                               {"div:has(> i ~ i ~ x)", fixed(0)},
                               {"i:not(:has(~ x)) ~ i ~ b", fixed(1)},
                               {"i ~ i", less(1)},
                               {"i ~ i ~ i ~ i", less(3)},
                           });
}

// Selectors of many parts over a deep page: the work grows linearly with
// the number of parts too.
TEST(MatchComplexity, ManyParts) {
  testing::Page page(repeat("<div>", 300) + "<p>");
  struct Case {
    const char* unit;
    const char* tail;
    uint64_t expected;
  } cases[] = {{"div ", "p", 0}, {"div ~ ", "p", 0}, {"div p x, ", "p", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    Counted a = run(page, repeat(c.unit, 5000) + c.tail);
    Counted b = run(page, repeat(c.unit, 20000) + c.tail);
    EXPECT_EQ(a.matches, c.expected);
    EXPECT_EQ(b.matches, c.expected);
    double growth = static_cast<double>(b.work) / static_cast<double>(a.work);
    EXPECT_LT(growth, kLinearAtFourTimes) << a.work << " steps, then " << b.work;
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
