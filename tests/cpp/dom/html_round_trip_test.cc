// Parsing the compact output of a document gives the document's tree back:
// node kinds, names, classes, attributes and text, node for node.
//
// What the tree builder cannot give back:
// - Text split into sibling text nodes by markup that leaves no node (a stray
//   end tag such as </span> with no open span, the end tag of a void element,
//   "</>") is written as one run of text and parses as one text node. The
//   comparison joins consecutive text siblings of the original for this.
// - The constructs of kKnownLosses below, none of which occurs in the corpus.
// Nothing else may differ.
#include <gtest/gtest.h>

#include <vector>

#include "corpus_pages.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "html_render_support.h"
#include "tree_dump.h"

namespace sorvane::dom {
namespace {

using testing::parse_ok;

bool is_text(const DomView& v, NodeId n) { return v.nodes.raw_kind(n) == tag::kText; }

// A node's own content as one comparable string: kind and name, the raw
// class run, the attributes in run order; or the text of a text node joined
// with the text siblings that follow it.
std::string describe(const DomView& v, NodeId n) {
  std::string out;
  if (is_text(v, n)) {
    out = "text:";
    for (NodeId t = n; t != kNoNode && is_text(v, t); t = v.nodes.node_next_sibling(t)) out += *node_text(v, t);
    return out;
  }
  out = node_tag_name(v, n);
  if (v.nodes.raw_kind(n) == tag::kComment) return out + ":" + std::string(*node_text(v, n));
  for (uint16_t c : read_run(v.class_runs, v.nodes.node_class_run(n))) {
    out += " .";
    out += v.identities.heap.get(c);
  }
  for_each_attribute(v, n, [&](const Attribute& a) {
    out += " [" + std::string(a.name) + "=" + std::string(a.value) + "]";
    return true;
  });
  return out;
}

// Walks both trees in document order, the original's text runs counting as
// one node, and reports the first node that differs.
void expect_same_tree(const DomView& original, const DomView& reparsed) {
  const NodeStoreView& a = original.nodes;
  const NodeStoreView& b = reparsed.nodes;
  ASSERT_EQ(describe(original, 0), describe(reparsed, 0));
  std::vector<NodeId> counterpart(a.node_count(), kNoNode);
  counterpart[0] = 0;
  NodeId j = 1;
  for (NodeId i = 1; i < a.node_count(); ++i) {
    NodeId prev = a.node_prev_sibling(i);
    if (is_text(original, i) && prev != kNoNode && is_text(original, prev)) continue;  // joined
    ASSERT_LT(j, b.node_count()) << "reparsed tree ends before node " << i << " " << describe(original, i);
    counterpart[i] = j;
    ASSERT_EQ(counterpart[a.node_parent(i)], b.node_parent(j))
        << "node " << i << " " << describe(original, i) << " moved; under " << element_css_path(original, i);
    ASSERT_EQ(describe(original, i), describe(reparsed, j))
        << "node " << i << " under " << element_css_path(original, i);
    ++j;
  }
  EXPECT_EQ(j, b.node_count()) << "reparsed tree has more nodes";
}

void expect_round_trip(std::string_view html) {
  DomDocument doc = parse_ok(html);
  DomView view = dom_view_from_document(doc);
  std::string written = to_html(view, false, 0);
  DomDocument again = parse_ok(written);
  DomView again_view = dom_view_from_document(again);
  expect_same_tree(view, again_view);
  // Joined text is written the same way, so a second round changes nothing.
  EXPECT_EQ(to_html(again_view, false, 0), written);
}

TEST(HtmlRoundTrip, CorpusPages) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(pages);
  for (const test_corpus::Page& page : pages) {
    SCOPED_TRACE(page.name);
    expect_round_trip(page.html);
  }
}

struct RoundTripCase {
  const char* what;
  std::string_view html;
};

const RoundTripCase kRoundTrips[] = {
    {"escaped text and attributes", "<p title='a&amp;\"b<' class='x\"y z'>a &lt; b &amp; c > d</p>"},
    {"bare and empty attributes", "<p class=''><input disabled value=''><br class=a>"},
    {"raw script and style", "<script>if (a<b && c) {}</script><style>a>b{content:'&amp;'}</style>"},
    {"script data escapes", "<script><!--<script>x</script>y--></script>"},
    {"title and textarea", "<title>a &lt;b&gt; &amp;</title><textarea>&lt;/textarea&gt;</textarea>"},
    {"foreign content", "<svg viewbox='0 0 1 1'><clippath/><script>a &lt; b</script><style>x&amp;</style></svg><script>a<b</script>"},
    {"cdata in svg", "<svg><![CDATA[a<b]]>c</svg>"},
    {"comments with dashes", "<!--a -- b--><!---x--><!----><!->"},
    {"bogus comments", "<?xml version=\"1.0\"?><!x-><![CDATA[y]]>"},
    {"doctype", "<!DOCTYPE html PUBLIC \"a\"><html><body></body></html>"},
    {"implied end tags", "<ul><li>a<li>b</ul><table><tr><td>x<td>y</table><select><option>o<hr></select>"},
    {"end tag attributes", "<div id=a>t</div title=x>"},
    {"odd names", "<my-el foo:bar=1 a\"b=c><text>t</text></my-el><p data-&=1>"},
    {"stray end tags split text", "a</span>b</br>c</>d"},
    {"nul in text", std::string_view("<p>a\0b</p>", 10)},
    {"unclosed elements", "<div><p><b>x"},
};

TEST(HtmlRoundTrip, Constructs) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.what);
    expect_round_trip(c.html);
  }
}

// Node 0's content, then its tree.
std::string tree_text(const DomDocument& doc) {
  return describe(dom_view_from_document(doc), 0) + ": " + testing::dump(doc);
}

struct KnownLoss {
  const char* construct;
  const char* why;
  std::string_view html;
  std::string_view original;
  std::string_view reparsed;
};

const KnownLoss kKnownLosses[] = {
    {"svg or math closed by another element's end tag",
     "the tokenizer still counts it open, so a later script, style, title or textarea holds markup; "
     "the output closes it, and the reparse reads that markup as raw text",
     "<div><svg></div><script>a<b>c</b></script>", "sys_root: div(svg) script(\"a\" b(\"c\"))",
     "sys_root: div(svg) script(\"a<b>c</b>\")"},
    {"attributes of an end tag while no element is open",
     "they land on node 0, which the writer never renders",
     "</p class=x id=y>t", "sys_root .x [id=y]: \"t\"", "sys_root: \"t\""},
    {"script left open at the end of input inside \"<!--<script>\"",
     "the written </script> only ends the inner escaped section, so it stays in the text",
     "<script><!--<script>x", "sys_root: script(\"<!--<script>x\")", "sys_root: script(\"<!--<script>x</script>\")"},
};

TEST(HtmlRoundTrip, KnownLosses) {
  for (const KnownLoss& c : kKnownLosses) {
    SCOPED_TRACE(std::string(c.construct) + ": " + c.why);
    DomDocument doc = parse_ok(c.html);
    DomDocument again = parse_ok(to_html(dom_view_from_document(doc), false, 0));
    EXPECT_EQ(tree_text(doc), c.original);
    EXPECT_EQ(tree_text(again), c.reparsed);
  }
}

}  // namespace
}  // namespace sorvane::dom
