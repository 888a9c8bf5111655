/*
 * Tests parse_document, the parser from HTML text to DomDocument, mostly by dumping the built tree
 * to a compact string and comparing it. parse_ok and parse_error wrap the Result so that each case
 * reads as one comparison. The capacity tests push each per-document limit just to its bound and
 * one past it, then check the exact message. That includes which limit is named when several are
 * crossed at once. A few tests look inside the document at node kinds, identity strings, the
 * extended tag side map and shared attribute entries.
 */
#include "dom/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "tree_dump.h"

namespace sorvane::dom {
namespace {

using testing::dump;

// On failure the test is marked failed and an empty document is returned, so the caller's
// comparison still runs and reports.
DomDocument parse_ok(std::string_view html) {
  Result<DomDocument> r = parse_document(html);
  EXPECT_TRUE(r.ok()) << r.status().message();
  if (!r.ok()) return DomDocument{};
  return std::move(r).value();
}

// Returns "(parsed)" on success so that one EXPECT_EQ covers both must-parse and must-fail cases;
// any failure must carry the capacity code.
std::string parse_error(std::string_view html) {
  Result<DomDocument> r = parse_document(html);
  if (r.ok()) return "(parsed)";
  EXPECT_EQ(r.status().code(), Code::kCapacity);
  return std::string(r.status().message());
}

struct TreeCase {
  const char* name;
  std::string html;
  std::string tree;
};

// Dump notation: name(children), quoted text, [name=value] for each attribute, .name for each
// class, and comments in markup form. Implicit closing looks only at the element on top of the
// open stack, so an li under b nests instead of closing the outer li.
TEST(ParseDocument, BuildsTheseTrees) {
  const TreeCase cases[] = {
      {"empty input", "", ""},
      {"text alone", "hello", "\"hello\""},
      {"li closes li, end tag closes the rest", "<ul><li>a<li>b</ul><p>",
       "ul(li(\"a\") li(\"b\")) p"},
      {"p does not close p", "<p><p>", "p(p)"},
      {"tr closes only a tr on top", "<table><tr><td>a<tr><td>b",
       "table(tr(td(\"a\" tr(td(\"b\")))))"},
      {"td closes td", "<tr><td>a<td>b<th>c", "tr(td(\"a\") td(\"b\") th(\"c\"))"},
      {"dd and dt close each other", "<dl><dt>a<dd>b<dt>c", "dl(dt(\"a\") dd(\"b\") dt(\"c\"))"},
      {"optgroup inside option", "<select><option><optgroup>", "select(option(optgroup))"},
      {"hr closes option", "<select><option>a<hr>", "select(option(\"a\") hr)"},
      {"thead closed by tbody", "<table><thead><tbody><tfoot>", "table(thead tbody tfoot)"},
      {"rp and rt", "<ruby>x<rp>(<rt>y<rp>)", "ruby(\"x\" rp(\"(\") rt(\"y\") rp(\")\"))"},
      {"colgroup", "<colgroup><colgroup>", "colgroup colgroup"},
      {"only the top is looked at", "<li><b><li>", "li(b(li))"},
      {"stray end tag", "<div></span>x", "div(\"x\")"},
      {"stray unknown end tag", "<div></foo>x", "div(\"x\")"},
      {"void end tag ignored", "<br></br>x", "br \"x\""},
      {"void elements close at once", "<p><img src=a><input>x", "p(img[src=a] input \"x\")"},
      {"self-closing ignored outside svg", "<div/>x", "div(\"x\")"},
      {"self-closing inside svg", "<svg><path/><circle/></svg>", "svg(path circle)"},
      {"self-closing svg leaves depth 0", "<svg/><div/>x", "svg div(\"x\")"},
      {"self-closing math", "<math/><p/>x", "math p(\"x\")"},
      {"svg text element", "<svg><text>t</text></svg>", "svg(text(\"t\"))"},
      {"end tag closes innermost of its name", "<div><p><span>x</div>y", "div(p(span(\"x\"))) \"y\""},
      {"repeated attributes kept", "<input type=a type=b>", "input[type=a][type=b]"},
      {"repeated pair kept once", "<p title=a title=a>", "p[title=a]"},
      {"class names split and deduplicated", "<p class=\"x  y x\">", "p.x.y"},
      {"empty class value", "<p class=\"\">", "p."},
      {"white-space class value", "<p class=\" \t\">", "p."},
      {"later class replaces earlier", "<p class=a class=b>", "p.b"},
      {"attribute names must start alphanumeric", "<p @a=1 :b=2 _c=3 4d=4>", "p[4d=4]"},
      {"attribute without value", "<input disabled>", "input[disabled=]"},
      {"unknown attribute", "<p data-x=1 xlink:href=2>", "p[data-x=1][xlink:href=2]"},
      {"doctype", "<!DOCTYPE html>", "DOCTYPE[html=]"},
      {"doctype with identifiers", "<!doctype html public \"-//x\" \"y\">", "DOCTYPE[html=]"},
      {"doctype inside an element", "<div><!DOCTYPE x>a", "div(DOCTYPE[html=] \"a\")"},
      {"empty comment", "<!---->", "<!---->"},
      {"comment", "a<!-- c -->b", "\"a\" <!-- c --> \"b\""},
      {"end tag attribute lands before closing", "<div class=a>t</div class=b>", "div.b(\"t\")"},
      {"end tag attribute never reaches the next element", "<div></div foo><p>",
       "div[foo=] p"},
      {"end tag attribute with value", "<div></div foo=1><p>", "div[foo=1] p"},
      {"unfinished tag at the end makes no element", "<div>x<p class=\"a", "div(\"x\")"},
      {"unfinished end tag at the end", "<div>x</div", "div(\"x\")"},
      {"open elements stay", "<div><p>x", "div(p(\"x\"))"},
      {"script text is raw", "<script>if (a < b && c) {}</script>",
       "script(\"if (a < b && c) {}\")"},
      {"script inside svg is markup", "<svg><script>a<b>c</b></script></svg>",
       "svg(script(\"a\" b(\"c\")))"},
      {"style text is raw", "<style>a > b { x: '&amp;' }</style>", "style(\"a > b { x: '&amp;' }\")"},
      {"title decodes references only", "<title>a &amp; <b></title>", "title(\"a & <b>\")"},
      {"textarea decodes references only", "<textarea><p>&lt;</textarea>", "textarea(\"<p><\")"},
      {"xmp is markup", "<xmp><b>x</b></xmp>", "xmp(b(\"x\"))"},
      {"CR LF becomes LF", "a\r\nb\rc", "\"a\nb\nc\""},
      {"references in attribute values", "<a href=\"?a=1&amp;b=2&copy=3\">",
       "a[href=?a=1&b=2&copy=3]"},
      {"references in text", "&lt;&copy&#x41;&#66;", "\"<\xC2\xA9" "AB\""},
      {"CDATA outside svg is a comment", "<![CDATA[x]]>", "<!--[CDATA[x]]-->"},
      {"CDATA inside svg is text", "<svg>a<![CDATA[<b>]]>c</svg>", "svg(\"a<b>c\")"},
      {"tag names fold case", "<DIV Class=A>x</div>", "div.A(\"x\")"},
      {"names outside the table", "<my-widget><Foo>x</foo></my-widget>", "my-widget(foo(\"x\"))"},
      {"text and sys names are extended", "<text><comment><extended>", "text(comment(extended))"},
      {"invalid UTF-8 becomes U+FFFD", "\xFF<p>a\xC3", "\"\xEF\xBF\xBD\" p(\"a\xEF\xBF\xBD\")"},
      {"NUL in text is kept", std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
  };
  // The trace names the failing case, since all cases share one test.
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(parse_ok(c.html)), c.tree);
  }
}

TEST(ParseDocument, SvgTextElementIsExtendedNotAText) {
  DomDocument doc = parse_ok("<svg><text>t</text></svg>");
  NodeStoreView v = doc.nodes.view();
  // Node 1 is svg, node 2 the element named text and node 3 its character data; the element must
  // not take the text kind.
  EXPECT_EQ(v.node_kind(2), tag::kExtended);
  EXPECT_EQ(v.node_kind(3), tag::kText);
}

TEST(ParseDocument, StrayEndTagNamesBecomeIdentityStrings) {
  // A stray end tag makes no node, yet its name is still interned as an identity string.
  DomDocument doc = parse_ok("<div></foo></div>");
  EXPECT_TRUE(doc.identities.view().find("foo").found);
}

TEST(ParseDocument, SixtyFourthExtendedNameGoesToTheSideMap) {
  std::string html;
  // Names x0 through x63 are 64 distinct extended names, and each pair makes one childless
  // element, ids 1 to 64. Then come x63 again at id 65 and x5 at id 66.
  for (int i = 0; i < 64; ++i) html += "<x" + std::to_string(i) + "></x" + std::to_string(i) + ">";
  html += "<x63></x63><x5></x5>";
  DomDocument doc = parse_ok(html);
  NodeStoreView v = doc.nodes.view();
  // The first 63 names, x0 to x62, take codes 192 to 254 in first-seen order. x63 finds no code
  // left, so both of its elements use the side map kind with one entry each, while x5 reuses code
  // 197.
  for (NodeId n = 1; n <= 63; ++n) EXPECT_EQ(v.raw_kind(n), 192 + n - 1);
  EXPECT_EQ(v.raw_kind(64), kExtSideMapKind);
  EXPECT_EQ(v.raw_kind(65), kExtSideMapKind);
  EXPECT_EQ(v.raw_kind(66), 192 + 5);
  ASSERT_EQ(doc.ext_tags.side_map.size(), 2u);
  EXPECT_EQ(doc.ext_tags.side_map[0].node, 64u);
  // name_id resolves node 65 through the side map back to the interned name.
  EXPECT_EQ(doc.identities.heap.view().get(doc.ext_tags.view().name_id(65, 255)), "x63");
}

TEST(ParseDocument, SharedAttributesAreOneEntry) {
  DomDocument doc = parse_ok("<p title=a></p><p title=a></p>");
  EXPECT_EQ(doc.attrs.entries.size(), 1u);
  NodeStoreView v = doc.nodes.view();
  // Two elements with the same name and value share one attribute entry, so their runs start with
  // the same item.
  EXPECT_EQ(doc.attrs.runs[v.node_attr_run(1)], doc.attrs.runs[v.node_attr_run(2)]);
}

// Nothing is closed, so the nesting depth equals depth.
std::string nested(int depth) {
  std::string html;
  for (int i = 0; i < depth; ++i) html += "<div>";
  return html;
}

TEST(ParseDocument, NestingLimit) {
  // 8192 open elements are allowed; the 8193rd makes the parse fail.
  EXPECT_EQ(parse_error(nested(8192)), "(parsed)");
  EXPECT_EQ(parse_error(nested(8193)),
            "document exceeds sorvane per-document capacity: element nesting exceeds 8192");
}

// Space-separated names c<from> to c<to-1>; the trailing space adds no name, as empty class names
// are dropped.
std::string class_names(int from, int to) {
  std::string value;
  for (int i = from; i < to; ++i) value += "c" + std::to_string(i) + " ";
  return value;
}

TEST(ParseDocument, IdentityLimitOnOneClassValue) {
  // 61,184 distinct names fit in the identity strings; 61,185 is one over.
  EXPECT_EQ(parse_error("<p class=\"" + class_names(0, 61'184) + "\">"), "(parsed)");
  EXPECT_EQ(parse_error("<p class=\"" + class_names(0, 61'185) + "\">"),
            "document exceeds sorvane per-document capacity: identity strings exceed 61,184");
}

TEST(ParseDocument, ClassArenaLimitSpreadOverElements) {
  std::string html;
  // There are only ten distinct names, so the identity strings stay small. Each element keeps its
  // own run of one name plus a terminator, though: 33,000 × 2 = 66,000 items, over 65,535.
  for (int i = 0; i < 33'000; ++i) html += "<p class=c" + std::to_string(i % 10) + "></p>";
  EXPECT_EQ(parse_error(html),
            "document exceeds sorvane per-document capacity: class lists exceed 65,535 arena entries");
}

TEST(ParseDocument, SlotOrderDecidesTheMessage) {
  // Nesting (builder slot) wins over identity strings.
  std::string deep = nested(8193) + "<p class=\"" + class_names(0, 61'185) + "\">";
  EXPECT_EQ(parse_error(deep),
            "document exceeds sorvane per-document capacity: element nesting exceeds 8192");
  // Attribute values (attribute store slot) win over class lists: one run of
  // 61,185 distinct values stays inside its arena.
  std::string both = "<p ";
  // All values go to one repeated attribute t; a repeated name is kept once for each distinct
  // value.
  for (int i = 0; i < 61'185; ++i) both += "t=" + std::to_string(i) + " ";
  both += ">";
  for (int i = 0; i < 33'000; ++i) both += "<i class=a></i>";
  EXPECT_EQ(parse_error(both),
            "document exceeds sorvane per-document capacity: attribute value strings exceed 61,184");
}

TEST(ParseDocument, AttributeEntryLimit) {
  // 61,185 distinct pairs from 248 names x 248 values stay under the value cap.
  std::string html = "<p ";
  int made = 0;
  // 248 × 248 = 61,504 pairs, so the counter ends the loops first, after names a0 to a246. There
  // are only 248 distinct value strings, far under the value cap.
  for (int n = 0; n < 248 && made < 61'185; ++n) {
    for (int v = 0; v < 248 && made < 61'185; ++v, ++made) {
      html += "a" + std::to_string(n) + "=" + std::to_string(v) + " ";
    }
  }
  html += ">";
  EXPECT_EQ(parse_error(html),
            "document exceeds sorvane per-document capacity: attribute entries exceed 61,184");
}

}  // namespace
}  // namespace sorvane::dom
