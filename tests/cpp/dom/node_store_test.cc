/*
 * Tests for NodeStore, the flat table of DOM nodes. Each test writes nodes through append_child,
 * push_node or the setters, then reads them back through a NodeStoreView taken after the writes. A
 * store uses either wide or narrow links. compact_node_store turns a wide store into a narrow one
 * when the node count allows, and the tests check that links, spans and runs read the same
 * afterwards. Bad ids and bad kinds surface as InvariantError.
 */
#include "dom/node_store.h"

#include <gtest/gtest.h>

#include "common/invariant.h"

namespace sorvane::dom {
namespace {

// Element kinds for append_child and push_node; the tests only need them to be distinct kinds that
// the store accepts for elements.
constexpr uint8_t kDiv = 39;
constexpr uint8_t kP = 88;
constexpr uint8_t kSpan = 106;

TEST(NodeStore, FreshStoreHoldsTheRoot) {
  NodeStore store;
  NodeStoreView v = store.view();
  EXPECT_EQ(v.node_count(), 1u);
  EXPECT_EQ(v.node_kind(0), tag::kSysRoot);
  EXPECT_EQ(v.node_parent(0), kNoNode);
  EXPECT_EQ(v.node_first_child(0), kNoNode);
  EXPECT_EQ(v.node_class_run(0), kNoRun);
  // following_node of the last node is node_count, here 1, so a walk over the root's subtree stops
  // one past the end.
  EXPECT_EQ(v.following_node(0), 1u);
}

TEST(NodeStore, AppendChildLinksSiblings) {
  // Both link widths must link siblings the same way, so the same checks run on a wide and a
  // narrow store.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    NodeStore store(wide);
    NodeId a = store.append_child(0, kDiv);
    NodeId b = store.append_child(0, kP);
    NodeId c = store.append_child(0, kSpan);
    NodeStoreView v = store.view();
    EXPECT_EQ(v.node_first_child(0), a);
    EXPECT_EQ(v.node_last_child(0), c);
    EXPECT_EQ(v.node_next_sibling(a), b);
    EXPECT_EQ(v.node_prev_sibling(b), a);
    EXPECT_EQ(v.node_next_sibling(b), c);
    EXPECT_EQ(v.node_prev_sibling(c), b);
    EXPECT_EQ(v.node_prev_sibling(a), kNoNode);
    EXPECT_EQ(v.node_next_sibling(c), kNoNode);
    for (NodeId n : {a, b, c}) EXPECT_EQ(v.node_parent(n), 0u);
  }
}

TEST(NodeStore, FollowingNodeSkipsTheSubtree) {
  // div(p("x")) span
  NodeStore store;
  NodeId div = store.append_child(0, kDiv);
  NodeId p = store.append_child(div, kP);
  NodeId x = store.append_child(p, tag::kText);
  NodeId span = store.append_child(0, kSpan);
  NodeStoreView v = store.view();
  // Ids follow append order (div 1, p 2, x 3, span 4). The node after div's whole subtree is span,
  // and the deepest node x also jumps to span because neither p nor div has a later child.
  EXPECT_EQ(v.following_node(div), span);
  EXPECT_EQ(v.following_node(x), span);
  // span is the last node, so the answer is one past the end, 5.
  EXPECT_EQ(v.following_node(span), v.node_count());
}

TEST(NodeStore, TextNodesReadNoChildrenOrRuns) {
  NodeStore store;
  NodeId t = store.append_child(0, tag::kText);
  // Spans near the top of the 32-bit range check that no bits of start or end are lost in storage.
  store.set_text_span(t, {0xFFFFFFF0u, 0xFFFFFFFFu});
  NodeStoreView v = store.view();
  EXPECT_EQ(v.node_first_child(t), kNoNode);
  EXPECT_EQ(v.node_class_run(t), kNoRun);
  EXPECT_EQ(v.node_attr_run(t), kNoRun);
  EXPECT_EQ(v.node_text_span(t).start, 0xFFFFFFF0u);
  EXPECT_EQ(v.node_text_span(t).end, 0xFFFFFFFFu);
  // A text node cannot take children, so appending under one is refused.
  EXPECT_THROW(store.append_child(t, kP), InvariantError);
}

TEST(NodeStore, InvalidKindsAndIdsAreBrokenInvariants) {
  NodeStore store;
  // push_node stores kind 150 without refusing it; only reading the kind back fails.
  NodeId bad = store.push_node(150, 0, kNoNode, kNoNode);
  NodeStoreView v = store.view();
  EXPECT_THROW(v.node_kind(bad), InvariantError);
  EXPECT_THROW(v.node_class_run(bad), InvariantError);
  EXPECT_THROW(v.node_kind(99), InvariantError);
  // A default view holds no nodes at all, not even the root.
  EXPECT_EQ(NodeStoreView().node_count(), 0u);
  EXPECT_EQ(v.node_kind(0), tag::kSysRoot);
  // Raw kind 200 is accepted on read and reported as kExtended.
  NodeId ext = store.push_node(200, 0, kNoNode, kNoNode);
  EXPECT_EQ(store.view().node_kind(ext), tag::kExtended);
}

TEST(NodeStore, NarrowStoreRefusesPastItsLinkRange) {
  NodeStore store(false);
  while (store.node_count() < kMaxNarrowNodes) store.push_node(kDiv, 0, kNoNode, kNoNode);
  try {
    store.push_node(kDiv, 0, kNoNode, kNoNode);
    FAIL() << "expected a refusal";
  } catch (const InvariantError& e) {
    EXPECT_STREQ(e.what(), "sorvane: document exceeds the maximum of 65535 nodes");
  }
}

// Builds the root plus nodes-1 divs, all children of the root, so node_count equals nodes.
NodeStore flat_store(uint32_t nodes) {
  NodeStore store;
  while (store.node_count() < nodes) store.append_child(0, kDiv);
  return store;
}

TEST(NodeStore, CompactsBelowTheNarrowThreshold) {
  NodeStore small = flat_store(58'981);
  // The wide store takes 20 bytes per node: 58,981 × 20 = 1,179,620.
  EXPECT_EQ(small.bytes().size(), 1'179'620u);
  NodeStore narrow = compact_node_store(std::move(small));
  EXPECT_FALSE(narrow.wide());
  EXPECT_EQ(narrow.node_count(), 58'981u);

  // One node more, at 1,179,640 bytes, stays wide. Together with the case above, this pins the
  // threshold between these two counts.
  NodeStore large = flat_store(58'982);
  EXPECT_EQ(large.bytes().size(), 1'179'640u);
  EXPECT_TRUE(compact_node_store(std::move(large)).wide());
}

TEST(NodeStore, CompactionKeepsLinksSpansAndRuns) {
  NodeStore store;
  NodeId div = store.append_child(0, kDiv);
  store.set_class_run(div, 7);
  store.set_attr_run(div, 0);
  NodeId t = store.append_child(div, tag::kText);
  store.set_text_span(t, {3, 9});
  NodeId c = store.append_child(div, tag::kComment);
  store.set_text_span(c, {9, 9});
  NodeId p = store.append_child(0, kP);

  // NodeStore(bytes, true) rebuilds a wide store from a copy of the bytes, so the original view w
  // stays valid for comparison.
  NodeStore narrow = compact_node_store(NodeStore(store.bytes(), true));
  ASSERT_FALSE(narrow.wide());
  NodeStoreView w = store.view();
  NodeStoreView n = narrow.view();
  ASSERT_EQ(n.node_count(), w.node_count());
  for (NodeId i = 0; i < w.node_count(); ++i) {
    SCOPED_TRACE(i);
    // raw_kind is compared rather than node_kind, so the stored kind bytes must match exactly.
    EXPECT_EQ(n.raw_kind(i), w.raw_kind(i));
    EXPECT_EQ(n.node_parent(i), w.node_parent(i));
    EXPECT_EQ(n.node_prev_sibling(i), w.node_prev_sibling(i));
    EXPECT_EQ(n.node_next_sibling(i), w.node_next_sibling(i));
    EXPECT_EQ(n.node_first_child(i), w.node_first_child(i));
    EXPECT_EQ(n.node_last_child(i), w.node_last_child(i));
    EXPECT_EQ(n.node_class_run(i), w.node_class_run(i));
    EXPECT_EQ(n.node_attr_run(i), w.node_attr_run(i));
  }
  EXPECT_EQ(n.node_text_span(t).start, 3u);
  EXPECT_EQ(n.node_text_span(t).end, 9u);
  EXPECT_EQ(n.node_next_sibling(p), kNoNode);
  // Text spans leave out the empty comment.
  std::vector<TextSpan> spans = text_spans(n);
  // Only the text node's {3, 9} is left; the comment's span {9, 9} has zero length.
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start, 3u);
  // Narrow none links are the 16-bit none on disk.
  EXPECT_EQ(narrow.bytes()[1], 0xFF);
  EXPECT_EQ(narrow.bytes()[2], 0xFF);
}

}  // namespace
}  // namespace sorvane::dom
