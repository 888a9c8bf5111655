// The tree builder's node writer must lay down the very bytes that
// NodeStore::append_child and the run and span setters do.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/invariant.h"
#include "dom/node_store.h"

namespace sorvane::dom {
namespace {

// One parameter set: a printable test name and how many random nodes to append after the root.
struct Case {
  const char* name;
  size_t nodes;
};

class WideNodeWriterTest : public ::testing::TestWithParam<Case> {};

TEST_P(WideNodeWriterTest, WritesTheBytesOfNodeStore) {
  const Case& c = GetParam();
  // The fixed seed 7 makes each run build the same tree, so a byte mismatch can be reproduced.
  std::mt19937 rng(7);
  NodeStore store;
  WideNodeWriter writer;
  // Elements that may take children; a random one of them is the parent.
  std::vector<NodeId> elements = {0};
  // Spans are laid end to end from 0, each 0 to 49 bytes long; text_end is where the next one
  // begins.
  uint32_t text_end = 0;
  for (size_t i = 0; i < c.nodes; ++i) {
    NodeId parent = elements[rng() % elements.size()];
    // A pick of 0 (one in four) makes a text or comment child; 1 to 3 make an element of a known
    // kind, and 2 also sets both runs.
    uint32_t pick = rng() % 4;
    if (pick == 0) {
      uint8_t kind = rng() % 2 ? tag::kText : tag::kComment;
      TextSpan span{text_end, text_end + static_cast<uint32_t>(rng() % 50)};
      text_end = span.end;
      NodeId a = store.append_child(parent, kind);
      store.set_text_span(a, span);
      ASSERT_EQ(writer.append_text_child(parent, kind, span), a);
    } else {
      // Known kinds run from kFirstKnown to kLastKnown inclusive, hence the +1 on the range.
      uint8_t kind = static_cast<uint8_t>(tag::kFirstKnown + rng() % (tag::kLastKnown - tag::kFirstKnown + 1));
      NodeId a = store.append_child(parent, kind);
      ASSERT_EQ(writer.append_child(parent, kind), a);
      if (pick == 2) {
        // The attribute run is the class run plus one, wrapped to 16 bits, so the two setters
        // never get the same value.
        uint16_t run = static_cast<uint16_t>(rng());
        store.set_class_run(a, run);
        writer.set_class_run(a, run);
        store.set_attr_run(a, static_cast<uint16_t>(run + 1));
        writer.set_attr_run(a, static_cast<uint16_t>(run + 1));
      }
      // Only elements are added as candidate parents, so text and comment nodes never receive
      // children.
      elements.push_back(a);
    }
    // Counts are checked after every append, so a mismatch stops the test at the node that caused
    // it.
    ASSERT_EQ(writer.node_count(), store.node_count());
  }
  // finish hands the nodes over in the wide layout and leaves the writer empty, as the count check
  // after the comparison shows.
  NodeStore written = writer.finish();
  EXPECT_TRUE(written.wide());
  EXPECT_EQ(written.bytes(), store.bytes());
  EXPECT_EQ(writer.node_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WideNodeWriterTest,
                         ::testing::Values(Case{"root_only", 0}, Case{"within_first_room", 100},
                                           Case{"grown_several_times", 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WideNodeWriter, RefusesAParentThatIsNotAnElement) {
  // The same check as NodeStore::append_child: a text node takes no child.
  WideNodeWriter writer;
  // The writer and the store each get a text child under root 0, so both face the same refused
  // parent.
  NodeId text = writer.append_text_child(0, tag::kText, TextSpan{0, 1});
  NodeStore store;
  NodeId store_text = store.append_child(0, tag::kText);
  EXPECT_THROW(store.append_child(store_text, tag::kFirstKnown), InvariantError);
  EXPECT_THROW(writer.append_child(text, tag::kFirstKnown), InvariantError);
}

}  // namespace
}  // namespace sorvane::dom
