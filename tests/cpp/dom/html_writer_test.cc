// The compact HTML writer, the tree walk under both writers, and the tag
// traits they share.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dom/html_markup.h"
#include "dom/tree_walk.h"
#include "html_render_support.h"

namespace sorvane::dom {
namespace {

using testing::find_node;
using testing::parse_ok;
using testing::render;

// One table row: a source document, the tag name of the node to render from (empty for the whole
// document), and the exact compact output. `what` labels the row in failure traces.
struct CompactCase {
  const char* what;
  std::string_view html;
  std::string_view start;  // tag name of the rendered node; empty: the whole document
  std::string_view expected;
};

// Rows pin the escaping split: text escapes &, < and > but leaves both quotes, and attribute
// values also escape the double quote. For example, the value a&amp;b<c>d"e&#39;f is written as
// a&amp;b&lt;c&gt;d&quot;e'f. The class attribute moves to the front with its names deduplicated
// in first-seen order, so ' x  y x ' becomes "x y". Script and style text stays raw only outside
// svg and math.
const CompactCase kCompactCases[] = {
    {"empty document", "", "", ""},
    {"text escaping keeps quotes", "a&amp;b&lt;c&gt;d\"e'f", "", "a&amp;b&lt;c&gt;d\"e'f"},
    {"bare ampersand", "fish & chips", "", "fish &amp; chips"},
    {"attribute escaping", "<p title='a&amp;b<c>d\"e&#39;f'></p>", "", "<p title=\"a&amp;b&lt;c&gt;d&quot;e'f\"></p>"},
    {"attribute that is one quote", "<p title='\"'></p>", "", "<p title=\"&quot;\"></p>"},
    {"class written first", "<p id=x class='b a' lang=de>t</p>", "", "<p class=\"b a\" id=\"x\" lang=\"de\">t</p>"},
    {"class names deduplicated and spaced once", "<p class=' x  y x '>", "", "<p class=\"x y\"></p>"},
    {"class name holding a quote", "<p class='a\"b c'>", "", "<p class=\"a&quot;b c\"></p>"},
    {"empty class kept", "<p class=''></p>", "", "<p class=\"\"></p>"},
    {"white-space class kept empty", "<p class='  '></p>", "", "<p class=\"\"></p>"},
    {"later class replaces earlier", "<p class=a class=b></p>", "", "<p class=\"b\"></p>"},
    {"empty value as bare name", "<input disabled value=''>", "", "<input disabled value />"},
    {"repeated attribute kept in order", "<input type=a type=b>", "", "<input type=\"a\" type=\"b\" />"},
    {"names lower-cased by the parser", "<DIV ID=A>x</DIV>", "", "<div id=\"A\">x</div>"},
    {"attribute outside the table", "<div data-x=1 aria-foo=\"y\"></div>", "", "<div data-x=\"1\" aria-foo=\"y\"></div>"},
    {"four voids close with a slash", "<br><hr><img src=a><input>", "", "<br /><hr /><img src=\"a\" /><input />"},
    {"other voids: no slash, no end tag",
     "<area><base><col><embed><link><meta><param><source><track><wbr>", "",
     "<area><base><col><embed><link><meta><param><source><track><wbr>"},
    {"void end tag ignored", "<br></br>x", "", "<br />x"},
    {"frame and basefont are not void", "<frame><basefont>", "", "<frame><basefont></basefont></frame>"},
    {"extended element", "<my-el data-x=\"1\">t</my-el>", "", "<my-el data-x=\"1\">t</my-el>"},
    {"svg tag and attribute case",
     "<svg viewbox='0 0 1 1'><clippath><lineargradient gradientunits=u /></clippath></svg>", "",
     "<svg viewBox=\"0 0 1 1\"><clipPath><linearGradient gradientUnits=\"u\"></linearGradient></clipPath></svg>"},
    {"svg tag case outside svg", "<clippath>x</clippath>", "", "<clipPath>x</clipPath>"},
    {"mathml definitionurl", "<math definitionurl=u></math>", "", "<math definitionURL=\"u\"></math>"},
    {"self-closed svg child gets an end tag", "<svg><foreignobject/></svg>", "",
     "<svg><foreignObject></foreignObject></svg>"},
    {"script text raw", "<script>if (a < b && c > \"d\") x = '&amp;';</script>", "",
     "<script>if (a < b && c > \"d\") x = '&amp;';</script>"},
    {"style text raw", "<style>a > b { content: \"&\" }</style>", "", "<style>a > b { content: \"&\" }</style>"},
    {"script inside svg escaped", "<svg><script>a &amp;&lt; b</script></svg>", "",
     "<svg><script>a &amp;&lt; b</script></svg>"},
    {"style inside svg escaped", "<svg><style>a&amp;b</style></svg>", "", "<svg><style>a&amp;b</style></svg>"},
    {"style inside svg rendered alone is raw", "<svg><style>a&amp;b</style></svg>", "style", "<style>a&b</style>"},
    {"script inside math escaped", "<math><script>1 &lt; 2</script></math>", "", "<math><script>1 &lt; 2</script></math>"},
    {"raw text again after svg", "<svg></svg><script>a<b</script>", "", "<svg></svg><script>a<b</script>"},
    {"title escaped", "<title>a &amp; <b></title>", "", "<title>a &amp; &lt;b&gt;</title>"},
    {"comment unchanged", "<p><!--a<b&c--></p>", "", "<p><!--a<b&c--></p>"},
    {"comment at top level", "<!--c-->", "", "<!--c-->"},
    {"empty comment", "<!---->", "", "<!---->"},
    {"doctype", "<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">x", "", "<!DOCTYPE html>x"},
    {"subtree leaves siblings out", "<div><p class=a>x</p><p>y</p></div>", "p", "<p class=\"a\">x</p>"},
    {"subtree of a text node", "<p>a&amp;b</p>", "text", "a&amp;b"},
    {"subtree of a comment node", "<p><!--c--></p>", "comment", "<!--c-->"},
    {"unclosed elements get end tags", "<div><span>x", "", "<div><span>x</span></div>"},
};

// SCOPED_TRACE tags each failure with the row's `what`, so a failing row is named rather than only
// indexed. The `false` argument selects the compact writer; the deep-nesting tests below pass
// `true` for the pretty one.
TEST(CompactWriter, Cases) {
  for (const CompactCase& c : kCompactCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render(c.html, false, c.start), c.expected);
  }
}

// write_html must append to the buffer, not replace it, so the "before:" prefix has to survive.
// Node 0 is the root that parent chains end at in the tree-walk test below.
TEST(CompactWriter, AppendsToTheBuffer) {
  DomDocument doc = parse_ok("<p>x</p>");
  std::string out = "before:";
  write_html(dom_view_from_document(doc), 0, out);
  EXPECT_EQ(out, "before:<p>x</p>");
}

// Every tag id has the traits its name calls for: a wrong id in the trait
// table would make an element void or raw by mistake.
TEST(MarkupTraits, MatchTheTagNames) {
  const std::set<std::string_view> voids = {"area", "base", "br",   "col",    "embed", "hr",    "img",
                                            "input", "link", "meta", "param", "source", "track", "wbr"};
  // The slash set is the subset of voids written as " />". The other ten voids are written with
  // neither a slash nor an end tag.
  const std::set<std::string_view> slash = {"br", "hr", "img", "input"};
  const std::set<std::string_view> phrasing = {"b",     "big",    "em",  "i",       "q",  "s",
                                               "small", "strong", "sub", "summary", "sup"};
  // All 256 byte values are checked, not only named ids. An id whose name is empty is in none of
  // the sets, so every one of its traits must be clear.
  for (int k = 0; k < 256; ++k) {
    std::string_view name = html_tag_name(static_cast<HtmlTag>(k));
    SCOPED_TRACE(name);
    uint8_t t = markup_traits(static_cast<HtmlTag>(k));
    // Text, comment and DOCTYPE nodes also have no end tag, though they are not void.
    bool no_end = voids.count(name) || name == "text" || name == "comment" || name == "DOCTYPE";
    EXPECT_EQ(bool(t & markup_trait::kVoid), voids.count(name) == 1);
    EXPECT_EQ(bool(t & markup_trait::kSlashClose), slash.count(name) == 1);
    EXPECT_EQ(bool(t & markup_trait::kPhrasing), phrasing.count(name) == 1);
    EXPECT_EQ(bool(t & markup_trait::kForeign), name == "svg" || name == "math");
    EXPECT_EQ(bool(t & markup_trait::kRawText), name == "script" || name == "style");
    EXPECT_EQ(bool(t & markup_trait::kNoEndTag), no_end);
  }
  // Spot-checks that the named constants index the same table the loop walked.
  EXPECT_EQ(html_tag_name(tag::kB), "b");
  EXPECT_EQ(html_tag_name(tag::kNoscript), "noscript");
}

// The writers apply the SVG tag table to extended names only; that is the
// same as applying it everywhere as long as no known tag name is in it.
TEST(MarkupTraits, NoKnownTagNameIsInTheSvgTable) {
  // Only known ids are checked. svg_tag_case returns an unmatched name unchanged, so equality here
  // means the name is absent from the SVG table.
  for (int k = tag::kFirstKnown; k <= tag::kLastKnown; ++k) {
    std::string_view name = html_tag_name(static_cast<HtmlTag>(k));
    EXPECT_EQ(svg_tag_case(name), name);
  }
}

// ---- the tree walk ----

struct WalkCase {
  const char* what;
  std::string_view html;
  std::string_view start;
  // Depth counts from the start node, so a subtree's root is at depth 0 even when it is nested
  // deeper in the document.
  std::string_view expected;  // "+name/depth" for Enter, "-name/depth" for Exit
};

// Every node, leaves included, gets an Enter and a later Exit. A node's Exit comes only after the
// Exits of all its descendants.
const WalkCase kWalkCases[] = {
    {"whole document", "<div><p>a</p><!--c--></div><br>", "",
     "+div/0 +p/1 +text/2 -text/2 -p/1 +comment/1 -comment/1 -div/0 +br/0 -br/0"},
    {"subtree without its siblings", "<div><p>a</p><!--c--></div><br>", "p", "+p/0 +text/1 -text/1 -p/0"},
    {"subtree of a leaf", "<div><br><hr></div>", "br", "+br/0 -br/0"},
    {"empty document", "", "", ""},
    {"top-level siblings", "a<!--b--><!doctype html>", "", "+text/0 -text/0 +comment/0 -comment/0 +DOCTYPE/0 -DOCTYPE/0"},
};

// Walks from the node find_node picks for `start` and joins the events into the "+name/depth"
// trace form.
std::string walk_trace(std::string_view html, std::string_view start) {
  DomDocument doc = parse_ok(html);
  DomView v = dom_view_from_document(doc);
  TreeWalk walk(v.nodes, find_node(v, start));
  std::string out;
  WalkEvent e;
  while (walk.next(e)) {
    if (!out.empty()) out += ' ';
    out += e.enter ? '+' : '-';
    out += node_tag_name(v, e.node);
    out += '/' + std::to_string(e.depth);
  }
  // Calling next again after it has returned false must still return false.
  EXPECT_FALSE(walk.next(e)) << "a finished walk stays finished";
  return out;
}

TEST(TreeWalk, Cases) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walk_trace(c.html, c.start), c.expected);
  }
}

// Deeper than the 32 entries kept in place: every node still gets its two
// events in document order with its depth.
TEST(TreeWalk, DeepAndWideTree) {
  // 100 nested divs, with three p elements, each holding text, inside the innermost div.
  std::string html;
  for (int i = 0; i < 100; ++i) html += "<div>";
  for (int i = 0; i < 3; ++i) html += "<p>x</p>";
  DomDocument doc = parse_ok(html);
  DomView v = dom_view_from_document(doc);
  // The walk starts at root 0, which produces no event of its own: entered must hold node_count()
  // - 1 nodes.
  TreeWalk walk(v.nodes, 0);
  std::vector<NodeId> entered;
  WalkEvent e;
  int exits = 0;
  while (walk.next(e)) {
    if (e.enter) {
      entered.push_back(e.node);
      uint16_t depth = 0;
      // The reference depth counts ancestors until it reaches root 0. The outermost div, whose
      // parent is 0, therefore gets depth 0.
      for (NodeId a = v.nodes.node_parent(e.node); a != 0; a = v.nodes.node_parent(a)) ++depth;
      EXPECT_EQ(e.depth, depth);
    } else {
      ++exits;
    }
  }
  ASSERT_EQ(entered.size(), v.nodes.node_count() - 1);
  // Node ids follow document order starting at 1, so a preorder walk must enter them as 1, 2, 3,
  // and so on.
  for (size_t i = 0; i < entered.size(); ++i) EXPECT_EQ(entered[i], i + 1);
  EXPECT_EQ(exits, static_cast<int>(entered.size()));
}

// ---- the deepest tree the parser allows ----

constexpr int kMaxNesting = 8192;

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DeepNesting, CompactWritesEveryLevel) {
  // The unclosed divs must each get an end tag, 8192 of them, after the innermost text.
  std::string html = repeat("<div>", kMaxNesting) + "x";
  EXPECT_EQ(render(html, false), html + repeat("</div>", kMaxNesting));
}

TEST(DeepNesting, PrettyIndentsEveryLevel) {
  std::string expected;
  // Each div sits on its own line indented by its depth in tabs. The text line carries no indent.
  for (int d = 0; d < kMaxNesting; ++d) expected += "\n" + std::string(d, '\t') + "<div>";
  expected += "\nx";
  for (int d = kMaxNesting - 1; d >= 0; --d) expected += "\n" + std::string(d, '\t') + "</div>";
  std::string out = render(repeat("<div>", kMaxNesting) + "x", true);
  // The tabs alone total 8192 × 8191 = 67,100,672 bytes. The size is compared first and
  // EXPECT_TRUE is used so that a failure does not print two strings of that size.
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// Every level is inline content only because everything below it is.
TEST(DeepNesting, PrettyKeepsNestedInlineElementsOnOneLine) {
  // Every level is b, which is phrasing content, so the pretty output is one leading newline
  // followed by the whole tree on a single line.
  std::string html = repeat("<b>", kMaxNesting) + "x";
  EXPECT_EQ(render(html, true), "\n" + html + repeat("</b>", kMaxNesting));
}

}  // namespace
}  // namespace sorvane::dom
