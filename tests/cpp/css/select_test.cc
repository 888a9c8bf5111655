// Select iteration and the per-document collectors.
#include <gtest/gtest.h>

#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::Page;

// Renders present values quoted and missing ones as "-", each followed by a space. For example,
// {"x", nullopt, ""} gives "'x' - '' ". This keeps an empty value apart from a missing one.
std::string list(const std::vector<std::optional<std::string>>& values) {
  std::string out;
  for (const auto& v : values) out += (v ? "'" + *v + "'" : std::string("-")) + " ";
  return out;
}

// Renders each value quoted and followed by a space. For example, {"ab"} gives "'ab' ".
std::string list(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += "'" + v + "' ";
  return out;
}

TEST(Select, YieldsInDocumentOrderOnceEach) {
  Page page("<p id=a></p><div id=d><p id=b></p></div><p id=c></p>text");
  // b matches both "p" and "div p" yet appears once. Results follow document order, not selector
  // order, so "div, p" puts d between a and b.
  EXPECT_EQ(testing::select(page, "p, p, div p"), "a b c");
  EXPECT_EQ(testing::select(page, "div, p"), "a d b c");
  SelectIter it(testing::compile("p").list(), page.view, 0);
  EXPECT_EQ(it.next(), page.find("a"));
  EXPECT_EQ(it.next(), page.find("b"));
  EXPECT_EQ(it.next(), page.find("c"));
  // Once the iteration is exhausted, `next` keeps returning `kNoNode`.
  EXPECT_EQ(it.next(), dom::kNoNode);
  EXPECT_EQ(it.next(), dom::kNoNode);
}

// From an element the iteration covers only its descendants, while matching
// still sees the ancestors and siblings around them.
TEST(Select, FromAnElementCoversItsDescendantsOnly) {
  // p0 and p3 lie outside section s but around it. This lets sibling and ancestor combinators
  // reach outside the range that is being iterated.
  Page page(
      "<div id=outer><p id=p0></p><section id=s><p id=p1><b id=b1></b></p><p id=p2></p></section>"
      "<p id=p3></p></div><p id=p4></p>");
  struct Case {
    const char* start;
    const char* css;
    const char* expected;
  } cases[] = {
      {"s", "p", "p1 p2"},
      {"s", "div p", "p1 p2"},
      {"s", "#p0 ~ section p", "p1 p2"},
      {"s", "#p0 + p", ""},
      {"s", "p + p", "p2"},
      {"s", ":not(section)", "p1 b1 p2"},
      {"p1", "b", "b1"},
      {"p2", "p", ""},
      {"b1", "b", ""},
      {"outer", "p", "p0 p1 p2 p3"},
  };
  // "#p0 + p" finds nothing because the element after p0 is the section itself. "p + p" keeps only
  // p2 because p1 is the section's first child. ":not(section)" skips s because the start node is
  // never yielded.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.css);
    EXPECT_EQ(testing::select(page, c.css, page.find(c.start)), c.expected);
  }
  // Starting at the root, 0, also covers p4, which lies outside outer.
  EXPECT_EQ(testing::select(page, "p", 0), "p0 p1 p2 p3 p4");
  // p2 has no descendants, so the count is 0.
  EXPECT_EQ(count_matches(testing::compile("p").list(), page.view, page.find("p2")), 0u);
  EXPECT_EQ(select_first(testing::compile("p").list(), page.view, page.find("s")), page.find("p1"));
}

TEST(Select, EmptyRanges) {
  Page only_root("");
  EXPECT_EQ(only_root.view.nodes.node_count(), 1u);
  EXPECT_EQ(testing::select(only_root, ":not(p)"), "");
  Page page("<p id=a></p><p id=b></p>");
  dom::NodeId last = page.view.nodes.node_count() - 1;
  // The last node has no descendants, and an id past the end likewise gives `kNoNode` rather than
  // an error.
  EXPECT_EQ(select_first(testing::compile(":not(div)").list(), page.view, last), dom::kNoNode);
  EXPECT_EQ(select_first(testing::compile(":not(div)").list(), page.view, last + 7), dom::kNoNode);
  EXPECT_EQ(testing::select(page, ":root"), "");
}

// Without an attribute, `count_matches` counts every match, and the doctype and the comment are
// the two ":not(p)" matches. With an attribute, only matches carrying that name are counted,
// whatever its case. An empty class counts as absent, while an empty title counts as present.
TEST(Select, CountWithAndWithoutAnAttribute) {
  Page page(
      "<!DOCTYPE html><!--c--><p id=a class='x y' title=''></p><p id=b class=''></p><p id=c title=t></p>"
      "<p id=d data-k=1></p>");
  struct Case {
    const char* css;
    std::optional<std::string_view> attr;
    uint64_t expected;
  } cases[] = {
      {"p", std::nullopt, 4},
      {":not(p)", std::nullopt, 2},
      {"p", "class", 1},
      {"p", "CLASS", 1},
      {"p", "title", 2},
      {"p", "TITLE", 2},
      {"p", "data-k", 1},
      {"p", "Data-K", 1},
      {"p", "id", 4},
      {"p", "nothing", 0},
      {":not(p)", "html", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.css) + " " + std::string(c.attr.value_or("-")));
    EXPECT_EQ(count_matches(testing::compile(c.css).list(), page.view, 0, c.attr), c.expected);
  }
}

TEST(Select, CollectAttributes) {
  // The class 'b  a' reads back as 'b a' with its order kept. An empty class is reported missing,
  // while an empty title reads as ''. A bare attribute on input reads as ''.
  Page page("<p class='b  a' title=x></p><p class=''></p><p title=''></p><input disabled>");
  struct Case {
    const char* css;
    const char* name;
    bool skip_missing;
    const char* expected;
  } cases[] = {
      {"p", "class", false, "'b a' - - "},
      {"p", "CLASS", true, "'b a' "},
      {"p", "title", false, "'x' - '' "},
      {"p", "title", true, "'x' '' "},
      {"p", "nothing", false, "- - - "},
      {"p", "nothing", true, ""},
      {"input", "disabled", false, "'' "},
      {"table", "class", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.css) + " " + c.name);
    OwnedSelector s = testing::compile(c.css);
    SelectIter it(s.list(), page.view, 0);
    // With `skip_missing` set, elements lacking the attribute add nothing instead of "-". When
    // there are no matches the result is empty either way.
    EXPECT_EQ(list(collect_select_attr(it, c.name, c.skip_missing)), c.expected);
  }
}

TEST(Select, CollectTextAndHtml) {
  Page page("<div><p>a<!--x-->b</p><script>s</script><p>c<b>d</b></p></div>");
  OwnedSelector p = testing::compile("p, script");
  SelectIter texts(p.list(), page.view, 0);
  // Text joins each match's descendant text and leaves the comment out, giving 'ab'. The script's
  // own text appears because the script is matched itself.
  EXPECT_EQ(list(collect_select_text(texts)), "'ab' 's' 'cd' ");
  SelectIter html(testing::compile("p").list(), page.view, 0);
  // Each match is written as its full markup, including the comment inside the first p.
  EXPECT_EQ(list(collect_select_html(html, false)), "'<p>a<!--x-->b</p>' '<p>c<b>d</b></p>' ");
  SelectIter none(testing::compile("table").list(), page.view, 0);
  EXPECT_TRUE(collect_select_html(none, true).empty());
}

TEST(Select, ReadsTextOnlyWithATextPredicate) {
  // Only a [text] attribute test makes a selector read text. It counts when nested inside :not and
  // :has and in any member of the list. Classes, other attributes and :has without [text] do not.
  EXPECT_FALSE(selector_reads_text(testing::compile("div p.a[title='x']:has(> b)").list()));
  EXPECT_TRUE(selector_reads_text(testing::compile("p[text]").list()));
  EXPECT_TRUE(selector_reads_text(testing::compile("a, p:not(:has(~ b[text*='x']))").list()));
}

}  // namespace
}  // namespace sorvane::css
