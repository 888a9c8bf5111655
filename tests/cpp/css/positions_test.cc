// The positions that the matcher keeps per document: among siblings (for the
// structural pseudo-classes) against a plain count along the element axes,
// and the ends of subtrees against NodeStoreView::following_node.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "css/sibling_positions.h"
#include "css/subtree_ends.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using dom::NodeId;

SiblingCounts plain_count(const dom::NodeStoreView& nodes, NodeId n) {
  SiblingCounts c;
  bool typed = !nodes.is_text_or_comment(n);
  auto walk = [&](dom::Axis axis, uint32_t& all, uint32_t& same) {
    dom::AxisIter it(nodes, n, axis);
    for (NodeId s = it.next(); s != dom::kNoNode; s = it.next()) {
      ++all;
      if (typed && nodes.node_kind(s) == nodes.node_kind(n)) ++same;
    }
  };
  walk(dom::Axis::kPrecedingSiblings, c.before, c.before_same_type);
  walk(dom::Axis::kFollowingSiblings, c.after, c.after_same_type);
  return c;
}

// Lists of mixed children: known tags, two extended tags (one type), text,
// comments, and now and then a nested list.
std::string random_page(std::mt19937& rng, int depth) {
  static constexpr const char* kPieces[] = {"<p></p>", "<i></i>", "<my-a></my-a>", "<my-b></my-b>", "t", "<!--c-->"};
  std::string html;
  int count = static_cast<int>(rng() % 40);
  for (int i = 0; i < count; ++i) {
    if (depth < 3 && rng() % 8 == 0) {
      html += "<div>" + random_page(rng, depth + 1) + "</div>";
    } else {
      html += kPieces[rng() % std::size(kPieces)];
    }
  }
  return html;
}

TEST(SiblingPositions, TableAgreesWithAPlainCountOnEveryNode) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::string html = (round % 2 == 0 ? "<!DOCTYPE html>" : "") + random_page(rng, 0);
    SCOPED_TRACE(html);
    testing::Page page(html);
    const dom::NodeStoreView& nodes = page.view.nodes;
    for (bool table : {true, false}) {
      SiblingPositions positions(table);
      uint64_t work = 0;
      // Asked from the last node back, so lists are met from their ends too.
      for (NodeId n = nodes.node_count(); n-- > 0;) {
        SiblingCounts got = positions.of(nodes, n, work);
        SiblingCounts want = plain_count(nodes, n);
        ASSERT_EQ(got.before, want.before) << "node " << n;
        ASSERT_EQ(got.after, want.after) << "node " << n;
        ASSERT_EQ(got.before_same_type, want.before_same_type) << "node " << n;
        ASSERT_EQ(got.after_same_type, want.after_same_type) << "node " << n;
      }
    }
  }
}

// Each list is counted once: asking about every node of a long list costs
// steps in proportion to the list, not to its square.
TEST(SiblingPositions, EveryNodeOfAListCostsAConstantNumberOfSteps) {
  for (int n : {1000, 4000}) {
    std::string html = "<div>";
    for (int i = 0; i < n; ++i) html += "<p>x</p><!--c-->";
    testing::Page page(html + "</div>");
    SiblingPositions positions;
    uint64_t work = 0;
    for (NodeId id = 0; id < page.view.nodes.node_count(); ++id) positions.of(page.view.nodes, id, work);
    EXPECT_LT(work, 8u * page.view.nodes.node_count()) << n;
  }
}

// Asked of every node, first to last and last to first: the first questions
// climb directly, the later ones read the table.
TEST(SubtreeEnds, AgreeWithFollowingNodeOnEveryNode) {
  std::mt19937 rng(11);
  for (int round = 0; round < 50; ++round) {
    std::string html = random_page(rng, 0) + (round % 2 == 0 ? "<div><div><div><p>" : "");
    SCOPED_TRACE(html);
    testing::Page page(html);
    const dom::NodeStoreView& nodes = page.view.nodes;
    SubtreeEnds forward, backward;
    uint64_t work = 0;
    for (NodeId n = 0; n < nodes.node_count(); ++n) {
      ASSERT_EQ(forward.end(nodes, n, work), nodes.following_node(n)) << "node " << n;
    }
    for (NodeId n = nodes.node_count(); n-- > 0;) {
      ASSERT_EQ(backward.end(nodes, n, work), nodes.following_node(n)) << "node " << n;
    }
  }
}

TEST(SubtreeEnds, EveryNodeOfADeepChainCostsAConstantNumberOfSteps) {
  for (int n : {1000, 4000}) {
    std::string html;
    for (int i = 0; i < n; ++i) html += "<div>";
    testing::Page page(html);
    SubtreeEnds ends;
    uint64_t work = 0;
    for (NodeId id = page.view.nodes.node_count(); id-- > 0;) ends.end(page.view.nodes, id, work);
    EXPECT_LT(work, 4u * page.view.nodes.node_count()) << n;
  }
}

}  // namespace
}  // namespace sorvane::css
