// Selectors over a freshly parsed document, whose sorted indexes are made
// only when binding first looks a name up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "css/select.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::Page;

// 120 li rows that use i % 40, so each class kN, value data-n=N and tag my-elN occurs three times,
// while ids e0 to e119 are unique.
std::string page_html() {
  std::string html = "<body><div class=top><p id=first class=\"lead x\">a <a href=/1>1</a></p>";
  for (int i = 0; i < 120; ++i) {
    std::string n = std::to_string(i % 40);
    html += "<li class=\"k" + n + " row\" data-n=" + n + "><my-el" + n + " id=e" + std::to_string(i) +
            "><a href=#" + n + ">x</a></my-el" + n + "></li>";
  }
  return html + "</div></body>";
}

struct Case {
  const char* css;
  // The expected state after counting on a fresh document: true when at least one of the three
  // lazy indexes has been built.
  bool needs_lookup;  // binding reads a sorted index
};

// Plain tag and attribute names such as p, a, li and href are expected to bind without an index.
// Class, id, custom tag and data-* names, including ones absent from the page, are expected to
// build one.
const Case kCases[] = {
    {"a[href]", false},
    {"div p", false},
    {"li:nth-child(2n+1)", false},
    {"p", false},
    {".row", true},
    {".k7 a", true},
    {".absent", true},
    {"#first", true},
    {"#e99 a", true},
    {"#nowhere", true},
    {"my-el3", true},
    {"no-such-tag", true},
    {"a[href=\"#5\"]", false},
    {"[data-n=\"5\"]", true},
    {"[data-other]", true},
    {"li:has(> .k3)", true},
};

// The indexed page has all three indexes forced up front, so its counts are the reference that
// each fresh page must reproduce.
TEST(LazyBind, FirstQueryOnAFreshDocumentCountsAsOnAnIndexedOne) {
  std::string html = page_html();
  Page indexed(html);
  (void)indexed.doc.identities.index();
  (void)indexed.doc.attrs.values.index();
  (void)indexed.doc.attrs.entry_index();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.css);
    // A new Page for each case, so the built flags reflect only this one selector's binding.
    Page fresh(html);
    OwnedSelector s = testing::compile(c.css);
    uint64_t want = count_matches(s.list(), indexed.view, 0);
    EXPECT_EQ(count_matches(s.list(), fresh.view, 0), want);
    // The three indexes are checked together, since the cases do not say which one a given name
    // reads.
    bool built = fresh.doc.identities.index_built() || fresh.doc.attrs.values.index_built() ||
                 fresh.doc.attrs.entry_index_built();
    EXPECT_EQ(built, c.needs_lookup);
  }
}

// Six threads count on one fresh document at once, so the lazy indexes may be built while other
// threads read them; every count must equal the indexed reference.
TEST(LazyBind, ThreadsQueryingOneFreshDocumentAgree) {
  std::string html = page_html();
  Page indexed(html);
  std::vector<uint64_t> want;
  std::vector<OwnedSelector> selectors;
  for (const Case& c : kCases) {
    selectors.push_back(testing::compile(c.css));
    want.push_back(count_matches(selectors.back().list(), indexed.view, 0));
  }
  for (int round = 0; round < 10; ++round) {
    Page fresh(html);
    // A spin barrier: each thread decrements the counter and waits until all six have arrived, so
    // they start their queries close together.
    std::atomic<int> waiting{6};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
      // Everything is captured by reference except t, which is copied so each thread keeps its own
      // rotation.
      threads.emplace_back([&, t] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        // Each thread starts at another selector, so first lookups collide.
        for (size_t k = 0; k < selectors.size(); ++k) {
          // Thread t begins at selector t and wraps around, so different threads hit different
          // first lookups at the same moment.
          size_t i = (k + t) % selectors.size();
          if (count_matches(selectors[i].list(), fresh.view, 0) != want[i]) wrong.fetch_add(1);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    // Checked after join, so wrong holds every mismatch from all six threads in this round.
    ASSERT_EQ(wrong.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace sorvane::css
