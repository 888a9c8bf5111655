// Every page of the shared web corpus parses within the per-document limits
// and gives a well-formed tree. Skipped when the corpus is not beside the checkout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dom/parse.h"

namespace sorvane::dom {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  fs::path dir = SORVANE_CORPUS_DIR;
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".html") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string html = read_file(entry.path());
    Result<DomDocument> doc = parse_document(html);
    ASSERT_TRUE(doc.ok()) << doc.status().message();
    EXPECT_GT(doc->nodes.node_count(), 1u);
    check_tree(*doc);
    ++pages;
  }
  EXPECT_GT(pages, 0);
}

}  // namespace
}  // namespace sorvane::dom
