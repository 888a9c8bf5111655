// Refused selector texts and the exact messages they give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "css/error.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::compile_error;

// Pairs a refused text with what it should display: the full chain in kWorkedExamples, and only
// the text of the last step in kRefused.
struct Refused {
  const char* css;
  const char* display;
};

// These are the two outer context steps that every error at complex-selector level starts with;
// the tests below append the inner steps to it.
constexpr const char* kList = "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> ";

// The worked examples, byte for byte.
const Refused kWorkedExamples[] = {
    {"", "No selector found"},
    {"a,", "Unterminated selector list at 1"},
    {"*",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse tag "
     "selector at 0 -> Can't start with a '*' at 0"},
    {"a , b",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Missing relative "
     "selector at 2"},
    {"ul > #",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse relative "
     "selector at 5 -> Failed to parse id selector at 5 -> Missing id name at 5"},
    {"#--",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse id "
     "selector at 0 -> Failed to parse id selector at 0 -> Can't be exclusively any of : [-, _] at 1"},
    {"div:hover",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "pseudo-class selector at 3 -> Invalid pseudo-class keyword at 4"},
    {"p:nth-child(2n-1)",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "pseudo-class selector at 1 -> Failed to parse parameter at 11 -> Invalid content at 11 -> Missing plus "
     "sign at 14"},
    {":nth-child()",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "pseudo-class selector at 0 -> Empty parameter at 11"},
    {":is()",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "pseudo-class selector at 0 -> Failed to parse parameter at 3 -> Invalid content at 3 -> Unterminated "
     "selector list at 4"},
    {"[href=foo]",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "attribute selector at 0 -> Failed to parse attribute selector at 0 -> Invalid content at 0 -> Failed to "
     "parse attribute value at 5 -> Missing attribute value at 6"},
    {"[a='x]",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "attribute selector at 0 -> Failed to parse attribute selector at 0 -> Invalid content at 0 -> Failed to "
     "parse attribute value at 2 -> Invalid attribute value at 3 -> Unterminated quoted string at 5"},
    {"[title='x' I]",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "attribute selector at 0 -> Failed to parse attribute selector at 0 -> Invalid content at 0 -> Failed to "
     "parse attribute value at 6 -> Invalid case indicator at 10 -> Invalid case indicator at 11"},
    {"a!",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse relative "
     "selector at 1 -> Failed to parse tag selector at 1 -> Can't start with a '!' at 1"},
    // Offsets count bytes: the é takes two.
    {"a[b='\xC3\xA9']:x",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "pseudo-class selector at 9 -> Invalid pseudo-class keyword at 10"},
    // A chain is as deep as the nesting.
    {"a:not(:is(b:hover))",
     "Failed to parse selector list at 0 -> Failed to parse complex selector at 0 -> Failed to parse "
     "pseudo-class selector at 1 -> Failed to parse parameter at 5 -> Invalid content at 5 -> Failed to parse "
     "selector list at 6 -> Failed to parse complex selector at 6 -> Failed to parse pseudo-class selector at "
     "6 -> Failed to parse parameter at 9 -> Invalid content at 9 -> Failed to parse selector list at 10 -> "
     "Failed to parse complex selector at 10 -> Failed to parse pseudo-class selector at 11 -> Invalid "
     "pseudo-class keyword at 12"},
};

TEST(SelectorErrors, WorkedExamplesByteForByte) {
  for (const Refused& r : kWorkedExamples) {
    SCOPED_TRACE(r.css);
    // compile_error gives "" when the text compiles, so a selector that is accepted by mistake
    // shows up here as an empty actual value.
    EXPECT_EQ(compile_error(r.css), r.display);
  }
}

// Further refusals, by the text of the step that failed (the last one).
const Refused kRefused[] = {
    {"   ", "Unterminated selector list at 2"},
    {"a, b,", "Unterminated selector list at 4"},
    {"a]", "Can't start with a ']' at 1"},
    {"1a", "Can't start with a '1' at 0"},
    {"\xC3\xA9", "Can't start with a '\xC3\xA9' at 0"},
    {"/", "Can't start with a '/' at 0"},
    {"a > > b", "Can't start with a '>' at 4"},
    {"a >", "Missing relative selector at 2"},
    {"a > ,b", "Missing relative selector at 4"},
    {"a ,b", "Missing relative selector at 2"},
    {":is(a )", "Missing relative selector at 6"},
    {"#a#b", "Duplicate id selector at 2"},
    {"#", "Missing id name at 0"},
    {".", "Missing class name at 0"},
    {".1", "Can't start with a '1' at 1"},
    {"#_", "Can't be exclusively any of : [-, _] at 1"},
    {".-_-", "Can't be exclusively any of : [-, _] at 1"},
    {"a[x]b", "Unexpected alphabetic character at 4"},
    {"a[x]\xC3\xA9", "Unexpected alphabetic character at 4"},
    {":First-child", "Invalid pseudo-class keyword at 1"},
    {":hover", "Invalid pseudo-class keyword at 1"},
    {"::before", "Missing pseudo-class keyword at 0"},
    {"div:", "Missing pseudo-class keyword at 3"},
    {":is", "Missing parameter at 2"},
    {":nth-child", "Missing parameter at 9"},
    {":not a", "Missing parameter at 4"},
    {":not(a", "Missing end delimiter ')' at 6"},
    {":not(a]", "Can't start with a ']' at 6"},
    {":nth-child(odd]", "Invalid end delimiter at 14: expected ')', found ']'"},
    {":has(a,", "Unterminated relative selector list at 6"},
    {":has(", "Missing content at 4"},
    {":nth-child( 2n)", "Invalid ordinal pattern at 11"},
    {":nth-child(2n )", "Missing plus sign at 13"},
    {":nth-child(-n)", "Invalid ordinal pattern at 13"},
    {":nth-child(-2n)", "Invalid ordinal pattern at 14"},
    {":nth-child(-3)", "Invalid ordinal pattern at 13"},
    {":nth-child(-n", "Invalid ordinal pattern at 12"},
    {":nth-child(+5)", "Invalid ordinal pattern at 11"},
    {":nth-child(N)", "Invalid ordinal pattern at 11"},
    {":nth-child(2N)", "Invalid ordinal pattern at 12"},
    {":nth-child(2 n)", "Invalid ordinal pattern at 12"},
    {":nth-child(-)", "Unterminated ordinal pattern at 12"},
    {":nth-child(n+)", "Missing offset at 12"},
    {":nth-child(n+", "Missing offset at 12"},
    {":nth-child(2n+x)", "Missing offset at 13"},
    {":nth-child(foo)", "Expected 'odd' or 'even' at 11"},
    {":nth-child(2n", "Missing end delimiter ')' at 13"},
    {":nth-child(123456789012345678901)", "Failed to parse integer at 11: number too large to fit in target type"},
    {":nth-child(n+99999999999999999999)", "Failed to parse integer at 13: number too large to fit in target type"},
    {"[]", "Empty brackets at 0"},
    {"[a", "Missing end delimiter ']' at 2"},
    {"[-x]", "Can't start with a '-' at 1"},
    {"[1x]", "Can't start with a '1' at 1"},
    {"[ x]", "Can't start with a ' ' at 1"},
    {"[a=]", "Missing attribute value at 3"},
    {"[a = 'x']", "Invalid attribute operator at 2"},
    {"[a^'x']", "Missing equal sign at 3"},
    {"[a^", "Missing equal sign at 3"},
    {"[a='x'  i]", "Invalid case indicator at 7"},
    {"[a='x' ]", "Invalid case indicator at 7"},
    {"[a='x' ", "Missing case indicator at 6"},
    {"[a='x' i", "Missing end delimiter ']' at 8"},
    {"[a='x'", "Missing end delimiter ']' at 6"},
    {"[a='x'b]", "Invalid end delimiter at 6: expected ']', found 'b'"},
    {"[a='", "Unterminated quoted string at 3"},
};

// Each text here must be refused, and only the step after the last " -> " is compared. A message
// without a chain, such as "Unterminated selector list at 2", is compared whole.
TEST(SelectorErrors, RefusedTextsNameTheFailingStep) {
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.css);
    std::string display = compile_error(r.css);
    // Being an ASSERT, this ends the whole test at the first text that compiles, rather than
    // moving on to the next entry.
    ASSERT_FALSE(display.empty());
    // For "#" the display ends "... -> Missing id name at 0", and rfind locates the separator in
    // front of that last step.
    size_t last = display.rfind(" -> ");
    EXPECT_EQ(last == std::string::npos ? display : display.substr(last + 4), r.display);
  }
}

// Each context step carries its own offset. For the large offset, the parameter step sits at 10,
// where '(' is, and the integer step sits at 13, just after "n+".
TEST(SelectorErrors, ContextStepsWrapTheInnerError) {
  EXPECT_EQ(compile_error(":nth-child(n+99999999999999999999)"),
            std::string(kList) +
                "Failed to parse pseudo-class selector at 0 -> Failed to parse parameter at 10 -> Invalid content "
                "at 10 -> Invalid offset at 13 -> Failed to parse integer at 13: number too large to fit in "
                "target type");
  // A bad keyword is reported at 11, where foo begins, under a parameter step at 10.
  EXPECT_EQ(compile_error(":nth-child(foo)"),
            std::string(kList) +
                "Failed to parse pseudo-class selector at 0 -> Failed to parse parameter at 10 -> Invalid content "
                "at 10 -> Expected 'odd' or 'even' at 11");
  // The chain goes through the relative selector at 2, after the space, and the class selector at
  // 2. The failing character is the '1' at 3, just after the dot.
  EXPECT_EQ(compile_error("a .1"),
            std::string(kList) +
                "Failed to parse relative selector at 2 -> Failed to parse class selector at 2 -> Failed to "
                "parse class selector at 2 -> Can't start with a '1' at 3");
  // The second dot at 3 is followed by ':', so it is the class name that is missing. With no
  // combinator there is no relative-selector step here.
  EXPECT_EQ(compile_error("a.b.:x"), std::string(kList) + "Failed to parse class selector at 3 -> Missing class name at 3");
}

// Nesting of :not(), :is() and :has() is capped, so no text can run the
// parser or the matcher out of stack.
std::string nested(unsigned levels, const char* open) {
  // Builds `levels` copies of the opening, then "a", then one ')' per level; nested(2, ":is(")
  // gives ":is(:is(a))".
  std::string css;
  for (unsigned i = 0; i < levels; ++i) css += open;
  css += "a";
  for (unsigned i = 0; i < levels; ++i) css += ')';
  return css;
}

TEST(SelectorErrors, NestingIsCapped) {
  for (const char* open : {":is(", ":not(", ":has(", "p:has(> "}) {
    SCOPED_TRACE(open);
    // Exactly kMaxSelectorNesting levels is accepted, so the cap is inclusive.
    EXPECT_EQ(compile_error(nested(kMaxSelectorNesting, open)), "");
    std::string display = compile_error(nested(kMaxSelectorNesting + 1, open));
    // The refused opening is number kMaxSelectorNesting + 1, and it starts after
    // kMaxSelectorNesting copies of `open`. Its ':' comes strchr's index further on. That index is
    // 0 for ":is(" and 1 for "p:has(> ", whose colon sits at 8·kMaxSelectorNesting + 1.
    size_t colon = kMaxSelectorNesting * strlen(open) + static_cast<size_t>(strchr(open, ':') - open);
    // Only the innermost step is compared, because the context steps above it grow with the depth.
    EXPECT_EQ(display.substr(display.rfind(" -> ") + 4),
              "Pseudo-class arguments nested deeper than 64 levels at " + std::to_string(colon));
  }
}

TEST(SelectorErrors, MixedNestingCountsEveryLevel) {
  std::string css;
  // Builds kMaxSelectorNesting − 1 openings that cycle through :not(, :is( and :has(, by i % 3.
  for (unsigned i = 0; i + 1 < kMaxSelectorNesting; ++i) css += i % 3 == 0 ? ":not(" : i % 3 == 1 ? ":is(" : ":has(";
  std::string closing(kMaxSelectorNesting - 1, ')');
  // The single :is(b) brings the depth to exactly kMaxSelectorNesting, which is accepted.
  EXPECT_EQ(compile_error(css + "a:is(b)" + closing), "");
  // The inner :not(c) adds one more level past the cap, so levels of different kinds all count
  // toward one shared depth.
  EXPECT_NE(compile_error(css + "a:is(b:not(c))" + closing), "");
  // Arguments side by side at the same depth do not add up.
  EXPECT_EQ(compile_error(css + "a:is(b), :not(c):has(d)" + closing), "");
}

}  // namespace
}  // namespace sorvane::css
