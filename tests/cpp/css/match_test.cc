// Matching over small pages: combinators, type, id and class selectors,
// attribute operators with their case rules, and the text predicate. Each
// case runs twice: through the bound select iteration and through the
// unbound test of every node, which must agree.
#include <gtest/gtest.h>

#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::Page;

// The expected string uses the format of Page::describe, so a node without an id appears by its
// tag name.
struct Case {
  const char* css;
  const char* expected;  // matches by id (or tag name), in document order
};

// Every case must give the same description both through select from node 0 and through
// unbound_matches, so the two paths are checked against each other and against the expectation.
void check_all(const Page& page, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(testing::select(page, c.css), c.expected);
    EXPECT_EQ(testing::unbound_matches(page, c.css), c.expected);
  }
}

// A comment and a whitespace text node sit between siblings. "p + p" still yields p2, so comments
// are not counted as siblings, and p3 is excluded because span comes before it.
TEST(Match, Combinators) {
  Page page(
      "<!DOCTYPE html><html><head></head><body>"
      "<div id=d><p id=p1>one</p><!--c--><p id=p2>two</p> <span id=s>t</span><p id=p3>three</p></div>"
      "<ul id=u><li id=l1></li><li id=l2></li><li id=l3></li></ul>"
      "</body></html>");
  // ":root > html" and ":not(p) + html" show that html has a parent above it and a non-p previous
  // sibling, the doctype. "li, p" comes out in document order, and "p, p" yields each node only
  // once.
  check_all(page, {
                      {"div p", "p1 p2 p3"},
                      {"div > p", "p1 p2 p3"},
                      {"body p", "p1 p2 p3"},
                      {"body > p", ""},
                      {"html > body > div > p", "p1 p2 p3"},
                      {"p + p", "p2"},
                      {"p ~ p", "p2 p3"},
                      {"p ~ span", "s"},
                      {"span + p", "p3"},
                      {"span ~ p", "p3"},
                      {"li + li", "l2 l3"},
                      {"ul > li + li + li", "l3"},
                      {"div ~ ul li", "l1 l2 l3"},
                      {"div + ul > li:first-child", "l1"},
                      {":root > html", "html"},
                      {":root html", "html"},
                      {":root > head", ""},
                      {":not(p) + html", "html"},
                      {"head + html", ""},
                      {"html > :not(head) > div", "d"},
                      {"p, p", "p1 p2 p3"},
                      {"li, p", "p1 p2 p3 l1 l2 l3"},
                  });
}

// em matches only when div, section and span occur among its ancestors in that order from the top.
// The last document puts section above div, so it gives nothing.
TEST(Match, DescendantSearchBacktracks) {
  struct Doc {
    const char* html;
    const char* expected;
  } docs[] = {
      {"<div><span><span><em id=e></em></span></span></div>", ""},
      {"<div><section><span><span><em id=e></em></span></span></section></div>", "e"},
      {"<div><span><section><span><em id=e></em></span></section></span></div>", "e"},
      {"<section><div><span><span><em id=e></em></span></span></div></section>", ""},
  };
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.html);
    Page page(d.html);
    check_all(page, {{"div section span em", d.expected}});
  }
}

// Tag names compare without regard to case. Elements named text, comment or doctype match by those
// names, but the doctype node, the "plain" text and the comment do not, and "DOCTYPE" yields only
// o.
TEST(Match, TypeSelectors) {
  Page page(
      "<!DOCTYPE html><div id=a></div><DIV id=b></DIV><x-y id=c></x-y><X-Y id=d></X-Y>"
      "<text id=t></text><comment id=m></comment><doctype id=o></doctype>plain<!--c-->");
  check_all(page, {
                      {"div", "a b"},
                      {"DiV", "a b"},
                      {"x-y", "c d"},
                      {"X-y", "c d"},
                      {"text", "t"},
                      {"comment", "m"},
                      {"DOCTYPE", "o"},
                      {"sys_root", ""},
                      {"span", ""},
                      {"no-such", ""},
                  });
}

// Names past the slot table must still match through the side map, and without regard to case, as
// T69 shows. The class name zz does not match as a tag.
TEST(Match, TypeSelectorsThroughTheSideMap) {
  // 63 extended names fill the slot table; later names go to the side map.
  std::string html;
  for (int i = 0; i < 70; ++i) html += "<t" + std::to_string(i) + " id=n" + std::to_string(i) + "></t" + std::to_string(i) + ">";
  html += "<p class=zz id=z></p>";
  Page page(html);
  check_all(page, {
                      {"t0", "n0"},
                      {"t62", "n62"},
                      {"t63", "n63"},
                      {"T69", "n69"},
                      {"zz", ""},
                      {".zz", "z"},
                  });
}

TEST(Match, IdSelectors) {
  // The second p carries two id attributes: describe shows Main2, yet #second matches it. Ids
  // compare with case, so #Main matches nothing.
  Page page("<p id=main></p><p id=Main2 id=second></p><p title=main id=x></p><p></p>");
  check_all(page, {
                      {"#main", "main"},
                      {"#Main", ""},
                      {"#second", "Main2"},
                      {"p#main", "main"},
                      {"#main#main", "main"},
                      {"#nothing", ""},
                      {"#x", "x"},
                  });
}

TEST(Match, ClassSelectorsAndPatterns) {
  // Covers an empty class value (c4), a missing class attribute (c5, c8) and a custom element with
  // no attributes (c7).
  Page page(
      "<p id=c1 class='a b'></p><p id=c2 class='b  a'></p><p id=c3 class=xaby></p>"
      "<p id=c4 class=''></p><p id=c5></p><p id=c6 class=A></p><x-y id=c7></x-y><p id=c8 title=x></p>");
  // Attribute operators on class are expected per class token: [class='a'] matches "b  a", while
  // [class='a b'] matches nothing. An empty class value counts as absent, since c4 fails [class]
  // and passes :not([class]). Classes compare with case unless i is given.
  check_all(page, {
                      {".a", "c1 c2"},
                      {".a.b", "c1 c2"},
                      {".a.a", "c1 c2"},
                      {".A", "c6"},
                      {".x", ""},
                      {".x-y", ""},
                      {"[class]", "c1 c2 c3 c6"},
                      {"[class='a']", "c1 c2"},
                      {"[class^='b']", "c1 c2"},
                      {"[class~='ab']", "c3"},
                      {"[class='a b']", ""},
                      {"[class='A']", "c6"},
                      {"[class='A' i]", "c1 c2 c6"},
                      {"[class='a' s]", "c1 c2"},
                      {"[class*='']", "c1 c2 c3 c6"},
                      {"[class~='']", "c1 c2 c3 c6"},
                      {"[class$='y'][class^='x']", "c3"},
                      {"[class|='a']", "c1 c2"},
                      {"[CLASS='b']", "c1 c2"},
                      {"p:not([class])", "c4 c5 c8"},
                      {"[title]", "c8"},
                  });
}

// Here title and href compare without case by default, while role, aria-label and data-x compare
// with case. The s flag forces case, and i folds it, including Ä to ä. Attribute names are matched
// in their own case, since [DATA-X] and [Data-X] find nothing.
TEST(Match, AttributeOperatorsAndCaseRules) {
  Page page(
      "<a id=a1 href='https://x.org/page' title=Home lang=en-US rel='prev next' data-x=A role=button "
      "aria-label=Go data-y='\xC3\x84" "b'>1</a>"
      "<a id=a2 title='' lang=en rel=nextpage data-x=a role=Button aria-label=go>2</a>"
      "<a id=a3 lang=english title=-x data-y='\xC3\xA4" "B'>3</a>"
      "<input id=i1 disabled>");
  // An empty operand matches every title for ^=, $= and *=, matches none for ~=, and for |=
  // matches the empty title and "-x", the value that starts with a hyphen.
  check_all(page, {
                      {"[href]", "a1"},
                      {"[title]", "a1 a2 a3"},
                      {"[title='']", "a2"},
                      {"[title^='']", "a1 a2 a3"},
                      {"[title$='']", "a1 a2 a3"},
                      {"[title*='']", "a1 a2 a3"},
                      {"[title~='']", ""},
                      {"[title|='']", "a2 a3"},
                      {"[title='home']", "a1"},
                      {"[title='HOME']", "a1"},
                      {"[title='HOME' s]", ""},
                      {"[title='Home' s]", "a1"},
                      {"[role='Button']", "a2"},
                      {"[role='Button' i]", "a1 a2"},
                      {"[aria-label='go']", "a2"},
                      {"[data-x='A']", "a1"},
                      {"[data-x='A' i]", "a1 a2"},
                      {"[DATA-X='A']", ""},
                      {"[Data-X]", ""},
                      {"[data-y='\xC3\xA4" "b' i]", "a1 a3"},
                      {"[data-y='\xC3\xA4" "b']", ""},
                      {"[lang|='en']", "a1 a2"},
                      {"[lang='EN-us']", "a1"},
                      {"[rel~='next']", "a1"},
                      {"[rel~='prev next']", ""},
                      {"[href^='https']", "a1"},
                      {"[href$='page']", "a1"},
                      {"[href*='x.org']", "a1"},
                      {"[href*='X.ORG']", "a1"},
                      {"[disabled='']", "i1"},
                      {"[disabled]", "i1"},
                      {"a[title][lang|='en'][rel]", "a1 a2"},
                      {"[title='Home'][rel~='nextpage']", ""},
                  });
}

// The no-break space (bytes C2 A0) and the tab both separate words, so each half of those values
// counts as a whole word, while "ab" stays a single word.
TEST(Match, WordOperatorSplitsAtUnicodeWhiteSpace) {
  Page page("<p id=p1 rel='a\xC2\xA0" "b'></p><p id=p2 rel='a\tb'></p><p id=p3 rel='ab'></p>");
  check_all(page, {
                      {"[rel~='b']", "p1 p2"},
                      {"[rel~='a']", "p1 p2"},
                      {"[rel~='ab']", "p3"},
                  });
}

// The text predicate uses the joined descendant text, including script and style contents. t1
// reads "Hello World" across the b element, and t6 reads "p{}x". It compares with case unless i is
// given.
TEST(Match, TextPredicate) {
  Page page(
      "<div id=t1>Hello <b>World</b></div><div id=t2><script>var total=1;</script></div><div id=t3></div>"
      "<div id=t4>HELLO</div><div id=t5><!--hi--></div><div id=t6><style>p{}</style>x</div>");
  check_all(page, {
                      {"div[text]", "t1 t2 t4 t6"},
                      {"div[text*='total']", "t2"},
                      {"div[text='Hello World']", "t1"},
                      {"div[text='hello world']", ""},
                      {"div[text='hello world' i]", "t1"},
                      {"div[text^='hello' i]", "t1 t4"},
                      {"div[text='HELLO']", "t4"},
                      {"div[text='p{}x']", "t6"},
                      {"div[text~='World']", "t1"},
                      {"[text='World']", "b"},
                      {"div[text=''], div:not([text])", "t3 t5"},
                  });
}

// Neither the doctype nor the comment node matches a type selector, yet both take pseudo-classes.
// The doctype also answers [html] and [html=''], and both nodes and the childless p count as
// :empty.
TEST(Match, CommentAndDoctypeNodesMatchOnlyPseudoClassesAndAttributes) {
  Page page("<!DOCTYPE html><!--c--><p id=p></p>");
  check_all(page, {
                      {":first-child", "DOCTYPE"},
                      {":not(p)", "DOCTYPE comment"},
                      {"[html]", "DOCTYPE"},
                      {"[html='']", "DOCTYPE"},
                      {":not(.x)", "DOCTYPE comment p"},
                      {":empty", "DOCTYPE comment p"},
                  });
}

}  // namespace
}  // namespace sorvane::css
