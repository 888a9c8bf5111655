// Every page of the shared web corpus parses within the per-document limits
// and gives a well-formed tree. Skipped when the corpus is not beside the checkout (a failure in CI).
#include <gtest/gtest.h>

#include "corpus_pages.h"
#include "dom/parse.h"

namespace sorvane::dom {
namespace {

// Parent before child, children in id order, spans inside the text.
void check_tree(const DomDocument& doc) {
  NodeStoreView v = doc.nodes.view();
  for (NodeId n = 1; n < v.node_count(); ++n) {
    NodeId parent = v.node_parent(n);
    ASSERT_LT(parent, n);
    NodeId next = v.node_next_sibling(n);
    if (next != kNoNode) {
      ASSERT_EQ(next, v.following_node(n));
      ASSERT_EQ(v.node_prev_sibling(next), n);
    }
    if (v.is_text_or_comment(n)) {
      TextSpan s = v.node_text_span(n);
      ASSERT_LE(s.start, s.end);
      ASSERT_LE(s.end, doc.text.size());
    } else if (v.node_first_child(n) != kNoNode) {
      ASSERT_EQ(v.node_first_child(n), n + 1);
    }
  }
}

TEST(Corpus, EveryPageParses) {
  const std::vector<test_corpus::Page> pages = test_corpus::html_pages();
  SORVANE_CORPUS_OR_SKIP(pages);
  for (const test_corpus::Page& page : pages) {
    SCOPED_TRACE(page.name);
    Result<DomDocument> doc = parse_document(page.html);
    ASSERT_TRUE(doc.ok()) << doc.status().message();
    EXPECT_GT(doc->nodes.node_count(), 1u);
    check_tree(*doc);
  }
}

}  // namespace
}  // namespace sorvane::dom
