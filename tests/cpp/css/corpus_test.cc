// Over every page of the shared corpus: the select iteration from node 0
// yields a node exactly when the unbound test of that node holds. (How fast
// selection runs over the corpus is measured by bench/cpp/parse_bench.)
#include <gtest/gtest.h>

#include <iostream>

#include "corpus_pages.h"
#include "css/match.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

// Each entry is compiled in order into selectors, so selectors[i] and kSelectors[i] name the same
// list, and the trace in the inner loop depends on that pairing.
const char* const kSelectors[] = {
    "div p",
    "a[href]",
    "ul > li + li",
    "li:nth-child(2n+1)",
    "li:nth-last-of-type(-n+2)",
    "p ~ p",
    "div:has(> a)",
    "section:has(h2 + p, img)",
    ":not(div, span, a)",
    "[class~='nav' i], [class*='menu']",
    "meta[content][name|='og'], meta[property^='og:']",
    "a[href^='https'][href$='.html'], a[href*='#']",
    "img[alt=''], img:not([alt])",
    "body :is(h1, h2, h3) > a",
    "[id]:first-child",
    "div > :last-child:empty",
    ":root > html > body",
    "script[text*='function']",
    "[lang|='en'], [lang|='de']",
    "header nav ul li a",
    "div div div div div div",
    "p:only-of-type, span:only-child",
    "a:is(nav a, footer a):not([rel~='nofollow'])",
    "div:not(:has(div))",
    "[data-src], [role='button' s], [aria-hidden='TRUE' i]",
};

TEST(CorpusProperty, SelectionAgreesWithTheUnboundTestOfEveryNode) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(pages);
  std::vector<OwnedSelector> selectors;
  // A text that fails to compile is reported as a test failure, but compile still hands back a
  // selector, so the loop over pages runs for the remaining entries.
  for (const char* css : kSelectors) selectors.push_back(testing::compile(css));
  uint64_t checked = 0, selected = 0;
  for (const test_corpus::Page& corpus_page : pages) {
    SCOPED_TRACE(corpus_page.name);
    testing::Page page(corpus_page.html);
    for (size_t i = 0; i < selectors.size(); ++i) {
      SCOPED_TRACE(kSelectors[i]);
      // The check below walks this result as a merge and relies on it coming back in ascending
      // node order.
      std::vector<dom::NodeId> yielded = select_all(selectors[i].list(), page.view, 0);
      size_t next = 0;
      // Node 0 is never tested, as in unbound_matches. Text nodes are skipped, so the iteration
      // must never yield one, or the final check catches it.
      for (dom::NodeId n = 1; n < page.view.nodes.node_count(); ++n) {
        if (page.view.nodes.raw_kind(n) == dom::tag::kText) continue;
        // next marks the first yielded node not yet passed; it moves only when the walk reaches
        // that exact node.
        bool is_yielded = next < yielded.size() && yielded[next] == n;
        if (is_yielded) ++next;
        ASSERT_EQ(is_yielded, matches(selectors[i].list(), page.view, n)) << "node " << n;
        ++checked;
      }
      // Every yielded node must have been met in order. A node yielded out of order, twice, as
      // text, or past the last node leaves next short of the end.
      ASSERT_EQ(next, yielded.size());
      selected += yielded.size();
    }
  }
  // Guards against agreement that holds only because the selectors matched almost nothing in the
  // corpus.
  EXPECT_GT(selected, 1000u);
  std::cout << "checked " << checked << " node tests, " << selected << " selected\n";
}

}  // namespace
}  // namespace sorvane::css
