// Pseudo-classes and An+B.
#include <gtest/gtest.h>

#include "css/match.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::Page;

// A selector text and the expected result: the matched nodes as one space-separated string, using
// ids where present and names such as html, DOCTYPE or comment otherwise.
struct Case {
  const char* css;
  const char* expected;
};

// Each case must give the same text through two paths, testing::select and
// testing::unbound_matches, so the two can never drift apart.
void check_all(const Page& page, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(testing::select(page, c.css), c.expected);
    EXPECT_EQ(testing::unbound_matches(page, c.css), c.expected);
  }
}

// In this page DOCTYPE precedes html, so html is the second child but the first of its type. The
// text and comment children of #r are not counted as siblings, so q1 is still a first child. x-a
// and x-b share one node kind: x2 is the second of its type, and x-a is not the only one. A div
// holding only text or a comment is :empty. :root gives "" because node 0 appears in neither
// path's results.
TEST(PseudoClass, Structural) {
  Page page(
      "<!DOCTYPE html><html><body>"
      "<div id=r>text<!--c--><p id=q1></p><p id=q2></p><span id=q3></span><x-a id=x1></x-a><x-b id=x2></x-b></div>"
      "<div id=e1>only text</div><div id=e2><!--c--></div><div id=e3><i id=i></i></div>"
      "</body></html>");
  check_all(page, {
                      {"html:first-child", ""},
                      {"html:nth-child(2)", "html"},
                      {"html:first-of-type", "html"},
                      {"html:only-of-type", "html"},
                      {"html:last-child", "html"},
                      {"p:first-child", "q1"},
                      {"p:first-of-type", "q1"},
                      {"p:last-of-type", "q2"},
                      {"p:last-child", ""},
                      {"#r > :nth-child(1)", "comment q1"},  // a comment is tested too, and no sibling precedes it
                      {"#r > :nth-last-child(1)", "x2"},
                      {"#r > :last-child", "x2"},
                      {"x-b:nth-of-type(2)", "x2"},
                      {"x-a:nth-of-type(1)", "x1"},
                      {"x-a:only-of-type", ""},
                      {"x-b:nth-last-of-type(1)", "x2"},
                      {"span:only-of-type", "q3"},
                      {"span:only-child", ""},
                      {"i:only-child", "i"},
                      {"div:empty", "e1 e2"},
                      {"i:empty", "i"},
                      {"body:empty", ""},
                      {":root", ""},
                      {"div:first-child", "r"},
                      {"div:nth-child(2)", "e1"},
                      {"div:nth-last-child(2)", "e2"},
                  });
}

// :root holds only for node 0, whether the selector is bound or not. select_all from node 0
// returns nothing, because the node the search starts from is not among the results.
TEST(PseudoClass, RootMatchesNodeZeroOnly) {
  Page page("<p id=p></p>");
  OwnedSelector root = testing::compile(":root");
  EXPECT_TRUE(matches(root.list(), page.view, 0));
  EXPECT_FALSE(matches(root.list(), page.view, page.find("p")));
  EXPECT_TRUE(matches(bind(root.list(), page.view), page.view, 0));
  EXPECT_EQ(select_all(root.list(), page.view, 0).size(), 0u);
}

// ":not(p, div, li, ul, a, nav)" picks up DOCTYPE and the comment, so :not is tested on those
// nodes too. An empty :has argument, alone or after a trailing comma, holds for any anchor, so
// "li:has()" matches every li. "ul:has(:not(li))" is empty because every descendant of u is an li.
TEST(PseudoClass, Logical) {
  Page page(
      "<!DOCTYPE html><nav id=n><a id=a1></a></nav><div id=d><p id=p1></p><p id=p2 class=x></p>"
      "<ul id=u><li id=l1></li><li id=l2></li></ul></div><a id=a2></a><!--c-->");
  check_all(page, {
                      {":is(nav a)", "a1"},
                      {"a:is(nav > a, #a2)", "a1 a2"},
                      {"p:not(.x)", "p1"},
                      {":not(p, div, li, ul, a, nav)", "DOCTYPE comment"},
                      {"p:not(:first-child)", "p2"},
                      {"div:has(> p)", "d"},
                      {":has(> p)", "d"},
                      {":has(p)", "d"},
                      {":has(li)", "d u"},
                      {"p:has(+ p)", "p1"},
                      {"p:has(~ ul)", "p1 p2"},
                      {"p:has(+ ul)", "p2"},
                      {"div:has(> ul li)", "d"},
                      {"div:has(> li)", ""},
                      {"nav:has(a):has(+ div)", "n"},
                      {"li:has()", "l1 l2"},
                      {"li:has(b,)", "l1 l2"},
                      {"li:has(b)", ""},
                      {":is(p, p, .x)", "p1 p2"},
                      {"div :not(:has(p, li), p)", "l1 l2"},
                      {"div :not(:has(li))", "p1 p2 l1 l2"},
                      {"ul:has(:not(li))", ""},
                      {":not(:not(p))", "p1 p2"},
                      {"a:not(nav a)", "a2"},
                  });
}

// :has searches only from the anchor outward. div a has class x, but "div:has(.x)" stays empty: b,
// its only descendant, has no class. "div:has(+ div)" stays empty because b has no following
// sibling.
TEST(PseudoClass, HasDoesNotLookAtTheAnchorItself) {
  Page page("<div id=a class=x><div id=b></div></div>");
  check_all(page, {
                      {"div:has(.x)", ""},
                      {"div:has(div)", "a"},
                      {"div:has(+ div)", ""},
                  });
}

// Positions 1 to 10 of ten li elements.
TEST(PseudoClass, AnPlusB) {
  // Ids 1 to 10 equal each li's position, so an expected string lists positions. Worked values:
  // -2n+5 gives 5, 3, 1. -3n+12 gives 12, 9, 6, 3, and only 3, 6, 9 are in range.
  // 18446744073709551615n+3 matches only at n = 0. 9223372036854775808n+1 gives 1.
  // -9223372036854775808n+9223372036854775812 reaches 4 at n = 1. -n+18446744073709551615 covers
  // all ten.
  std::string html = "<ul>";
  for (int i = 1; i <= 10; ++i) html += "<li id=" + std::to_string(i) + "></li>";
  html += "</ul>";
  Page page(html);
  check_all(page, {
                      {"li:nth-child(odd)", "1 3 5 7 9"},
                      {"li:nth-child(2n+1)", "1 3 5 7 9"},
                      {"li:nth-child(even)", "2 4 6 8 10"},
                      {"li:nth-child(2n)", "2 4 6 8 10"},
                      {"li:nth-child(n+3)", "3 4 5 6 7 8 9 10"},
                      {"li:nth-child(-n+3)", "1 2 3"},
                      {"li:nth-child(-2n+5)", "1 3 5"},
                      {"li:nth-child(4)", "4"},
                      {"li:nth-child(0n+2)", "2"},
                      {"li:nth-child(-0n+2)", "2"},
                      {"li:nth-child(0n)", ""},
                      {"li:nth-child(0n+0)", ""},
                      {"li:nth-child(n)", "1 2 3 4 5 6 7 8 9 10"},
                      {"li:nth-child(3n+0)", "3 6 9"},
                      {"li:nth-child(3n+12)", ""},
                      {"li:nth-child(-3n+12)", "3 6 9"},
                      {"li:nth-child(0)", ""},
                      {"li:nth-last-child(1)", "10"},
                      {"li:nth-last-child(-n+2)", "9 10"},
                      {"li:nth-of-type(3n+1)", "1 4 7 10"},
                      {"li:nth-last-of-type(odd)", "2 4 6 8 10"},
                      // Beyond the signed 64-bit range: exact values, never negative.
                      {"li:nth-child(18446744073709551615)", ""},
                      {"li:nth-child(n+18446744073709551615)", ""},
                      {"li:nth-child(-n+18446744073709551615)", "1 2 3 4 5 6 7 8 9 10"},
                      {"li:nth-child(18446744073709551615n)", ""},
                      {"li:nth-child(18446744073709551615n+3)", "3"},
                      {"li:nth-child(-18446744073709551615n+3)", "3"},
                      {"li:nth-child(9223372036854775808n+1)", "1"},
                      {"li:nth-child(9223372036854775809n+9223372036854775810)", ""},
                      {"li:nth-child(-9223372036854775808n+9223372036854775812)", "4"},
                  });
}

// ordinal_matches is called directly on hand-built patterns, so positions up to UINT64_MAX can be
// tried. With both numeric fields kMax, the forward pattern never reaches 1, but the backward one,
// -kMax·n+kMax, matches kMax at n = 0. kEven and kOdd ignore their numeric fields, here set to 99,
// and decide on parity alone: 4 is even.
TEST(PseudoClass, OrdinalArithmetic) {
  constexpr uint64_t kMax = UINT64_MAX;
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  struct Case {
    OrdinalPattern p;
    uint64_t position;
    bool expected;
  } cases[] = {
      {{OrdinalForm::kOffset, kMax, 0, false}, kMax, true},
      {{OrdinalForm::kStepOffset, kMax, kMax, false}, 1, false},
      {{OrdinalForm::kStepOffset, kMax, kMax, true}, kMax, true},
      {{OrdinalForm::kStepOffset, kHalf + 5, kHalf, true}, 5, true},
      {{OrdinalForm::kStepOffset, kHalf + 5, kHalf, true}, 6, false},
      {{OrdinalForm::kStepOffset, 0, kHalf, false}, 16'777'215, false},
      {{OrdinalForm::kStep, 0, kHalf, false}, kHalf, true},
      {{OrdinalForm::kStepOffset, 3, 0, true}, 3, true},
      {{OrdinalForm::kStepOffset, 3, 0, false}, 4, false},
      {{OrdinalForm::kEven, 99, 99, true}, 4, true},
      {{OrdinalForm::kOdd, 99, 99, true}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(canonical_text(c.p) + " at " + std::to_string(c.position));
    EXPECT_EQ(ordinal_matches(c.p, c.position), c.expected);
  }
}

}  // namespace
}  // namespace sorvane::css
