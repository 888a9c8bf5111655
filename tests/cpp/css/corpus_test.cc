// Over every page of the shared corpus: the select iteration from node 0
// yields a node exactly when the unbound test of that node holds. Also
// reports how fast `div p` and `a[href]` run over the whole corpus.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "corpus_pages.h"
#include "css/match.h"
#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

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
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << SORVANE_CORPUS_DIR;
  std::vector<OwnedSelector> selectors;
  for (const char* css : kSelectors) selectors.push_back(testing::compile(css));
  uint64_t checked = 0, selected = 0;
  for (const test_corpus::Page& corpus_page : pages) {
    SCOPED_TRACE(corpus_page.name);
    testing::Page page(corpus_page.html);
    for (size_t i = 0; i < selectors.size(); ++i) {
      SCOPED_TRACE(kSelectors[i]);
      std::vector<dom::NodeId> yielded = select_all(selectors[i].list(), page.view, 0);
      size_t next = 0;
      for (dom::NodeId n = 1; n < page.view.nodes.node_count(); ++n) {
        if (page.view.nodes.raw_kind(n) == dom::tag::kText) continue;
        bool is_yielded = next < yielded.size() && yielded[next] == n;
        if (is_yielded) ++next;
        ASSERT_EQ(is_yielded, matches(selectors[i].list(), page.view, n)) << "node " << n;
        ++checked;
      }
      ASSERT_EQ(next, yielded.size());
      selected += yielded.size();
    }
  }
  EXPECT_GT(selected, 1000u);
  std::cout << "checked " << checked << " node tests, " << selected << " selected\n";
}

TEST(CorpusProperty, Throughput) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  if (pages.empty()) GTEST_SKIP() << "no corpus at " << SORVANE_CORPUS_DIR;
  std::vector<std::unique_ptr<testing::Page>> parsed;
  uint64_t nodes = 0;
  for (const test_corpus::Page& corpus_page : pages) {
    parsed.push_back(std::make_unique<testing::Page>(corpus_page.html));
    nodes += parsed.back()->view.nodes.node_count();
  }
  for (const char* css : {"div p", "a[href]"}) {
    OwnedSelector s = testing::compile(css);
    uint64_t found = 0;
    int rounds = 0;
    auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    do {
      for (const auto& page : parsed) found += count_matches(s.list(), page->view, 0);
      ++rounds;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.5);
    std::cout << css << ": " << found / static_cast<uint64_t>(rounds) << " matches in " << pages.size()
              << " pages, " << static_cast<uint64_t>(static_cast<double>(found) / seconds) << " matches/s, "
              << static_cast<uint64_t>(static_cast<double>(nodes) * rounds / seconds) << " nodes/s\n";
  }
}

}  // namespace
}  // namespace sorvane::css
