// The pretty HTML writer: line breaks, TAB indentation, inline runs and text tidying.
#include <gtest/gtest.h>

#include <span>

#include "html_render_support.h"

namespace sorvane::dom {
namespace {

using testing::render;

// One pretty-rendering case. `what` names it in the failure trace. `html` is parsed, and the node
// named by `start` is rendered in the pretty form. The result must equal `expected` byte for byte,
// so one stray TAB or line feed fails the case.
struct PrettyCase {
  const char* what;
  std::string_view html;
  std::string_view start;  // tag name of the rendered node; empty: the whole document
  // The whole pretty output. For example, "<div><p>x</p></div>" gives
  // "\n<div>\n\t<p>\nx\n\t</p>\n</div>": a line feed before each block tag, one TAB per nesting
  // depth before tags, and text lines at column 0. "<b>x</b>" inside a div stays on one line,
  // while a br inside p gets its own indented "<br />" line.
  std::string_view expected;
};

// The reference examples of the pretty form, each one as the format defines it.
const PrettyCase kWorkedExamples[] = {
    {"div holding p holding x", "<div><p>x</p></div>", "", "\n<div>\n\t<p>\nx\n\t</p>\n</div>"},
    {"p holding text, b, text", "<p>Hello <b>world</b>!</p>", "", "\n<p>\nHello <b>world</b>!\n</p>"},
    {"empty div", "<div></div>", "", "\n<div></div>"},
    {"div holding a comment", "<div><!--c--></div>", "", "\n<div>\n<!--c-->\n</div>"},
    {"doctype then html", "<!DOCTYPE html><html><body>x</body></html>", "",
     "<!DOCTYPE html>\n<html>\n\t<body>\nx\n\t</body>\n</html>"},
    {"b at top level", "<b>x</b>", "", "\n<b>x</b>"},
    {"ul holding two li", "<ul><li>a</li><li>b</li></ul>", "", "\n<ul>\n\t<li>\na\n\t</li>\n\t<li>\nb\n\t</li>\n</ul>"},
    {"p holding a, br, b", "<p>a<br>b</p>", "", "\n<p>\na\n\t<br />\nb\n</p>"},
    {"p holding span, then text", "<p><span>a</span> b</p>", "", "\n<p>\n\t<span>\na\n\t</span>\n b\n</p>"},
    {"noscript holding p", "<noscript><p>a</p></noscript>", "", "\n<noscript>\n<p>a</p>\n</noscript>"},
    {"white-space text holding spaces", "<div>\n  <p>a</p>\n</div>", "", "\n<div>\n \n\t<p>\na\n\t</p>\n</div>"},
    {"line feed before an inline element", "<div>\n<b>x</b></div>", "", "\n<div><b>x</b>\n</div>"},
    {"div holding b", "<div><b>x</b></div>", "", "\n<div>\n<b>x</b>\n</div>"},
    {"p holding a, comment, b", "<p>a<!--c-->b</p>", "", "\n<p>\na\n<!--c-->b\n</p>"},
    {"script with a line break", "<script>a = 1 && b;\nc < 2;</script>", "",
     "\n<script>\na = 1 && b; c < 2;\n</script>"},
};

// Each expected string worked out by hand from the writer's rules (line
// state per event, text tidying, escaping), not taken from the writer's output.
const PrettyCase kMoreCases[] = {
    {"empty document", "", "", ""},
    {"text of tabs and line feeds only", "\n\t\n", "", ""},
    {"comment at top level", "<!--c-->", "", "\n<!--c-->"},
    {"spaces at the ends keep one", "<p>  a \t\n b  </p>", "", "\n<p>\n a b \n</p>"},
    {"tabs and line feeds at the ends dropped", "<p>\t\na b\n\t</p>", "", "\n<p>\na b\n</p>"},
    {"non-breaking space is not white space", "<p>a\xC2\xA0\xC2\xA0 b</p>", "", "\n<p>\na\xC2\xA0\xC2\xA0 b\n</p>"},
    {"text escaped", "<p>a&amp;b &lt;c&gt;</p>", "", "\n<p>\na&amp;b &lt;c&gt;\n</p>"},
    {"pre text tidied too", "<pre>a\n  b</pre>", "", "\n<pre>\na b\n</pre>"},
    {"style text raw", "<style>a > b {}</style>", "", "\n<style>\na > b {}\n</style>"},
    {"style inside svg escaped", "<svg><style>a&gt;b</style></svg>", "", "\n<svg>\n\t<style>\na&gt;b\n\t</style>\n</svg>"},
    {"nested inline elements", "<div><b><i>x</i></b></div>", "", "\n<div>\n<b><i>x</i></b>\n</div>"},
    {"phrasing element holding a block is not inline", "<div><b><span>x</span></b></div>", "",
     "\n<div>\n\t<b>\n\t\t<span>\nx\n\t\t</span>\n\t</b>\n</div>"},
    {"empty phrasing element is inline", "<p><b></b></p>", "", "\n<p>\n<b></b>\n</p>"},
    {"phrasing element holding a doctype is not inline", "<b><!doctype html></b>", "", "\n<b><!DOCTYPE html>\n</b>"},
    {"extended element is not inline", "<p><x-y>a</x-y></p>", "", "\n<p>\n\t<x-y>\na\n\t</x-y>\n</p>"},
    {"attributes and class as in the compact writer", "<p id=a class=c disabled>x</p>", "",
     "\n<p class=\"c\" id=\"a\" disabled>\nx\n</p>"},
    {"subtree at depth 0", "<div><div><p>x</p></div></div>", "p", "\n<p>\nx\n</p>"},
    {"subtree inside noscript is inline", "<noscript><div><p>a</p></div></noscript>", "p", "\n<p>a</p>"},
    {"noscript inside noscript is inline", "<noscript><noscript>a</noscript></noscript>", "",
     "\n<noscript>\n<noscript>a</noscript>\n</noscript>"},
    {"inline run after a block sibling", "<div><p>a</p>b<i>c</i></div>", "",
     "\n<div>\n\t<p>\na\n\t</p>\nb<i>c</i>\n</div>"},
    {"doctype cuts an inline run before any exit", "<noscript><div><!DOCTYPE html></div></noscript>", "",
     "\n<noscript>\n\t<div><!DOCTYPE html>\n\t</div>\n</noscript>"},
    {"doctype between texts inside noscript", "<noscript><p>a<!DOCTYPE html>b</p></noscript>", "",
     "\n<noscript>\n\t<p>\na<!DOCTYPE html>\nb</p>\n</noscript>"},
};

// Renders each case with the pretty flag set, starting from the first node named `start`, or the
// whole document when `start` is empty. Every case runs even after one fails, since `EXPECT_EQ`
// does not stop the loop, and `SCOPED_TRACE` marks which case broke.
void run_cases(std::span<const PrettyCase> cases) {
  for (const PrettyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render(c.html, true, c.start), c.expected);
  }
}

// These are the format's reference examples: nesting, inline runs, comments, the doctype, which
// comes first with no leading line feed, noscript content kept inline, and script text with its
// line break tidied to a space.
TEST(PrettyWriter, WorkedExamples) { run_cases(kWorkedExamples); }

// These are hand-worked cases beyond the reference set: empty and whitespace-only documents,
// collapsing of white space at text ends, non-breaking spaces kept, escaping, raw style text
// against escaped style inside svg, which phrasing elements count as inline, and subtrees rendered
// from depth 0.
TEST(PrettyWriter, MoreCases) { run_cases(kMoreCases); }

}  // namespace
}  // namespace sorvane::dom
