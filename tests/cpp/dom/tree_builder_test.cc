/*
 * Tests TreeBuilder through the compact tree dump. They cover a text limit that is checked before
 * the running total passes it, empty text that adds no node while an empty comment does, end-tag
 * attributes landing on the element being closed, and an attribute whose name is dropped.
 */
#include "dom/tree_builder.h"

#include <gtest/gtest.h>

#include "tree_dump.h"

namespace sorvane::dom {
namespace {

TEST(TreeBuilder, TextPastTheOffsetRangeIsRefusedBeforeItWraps) {
  TreeBuilder builder(/*text_limit=*/10);
  builder.text("12345");
  builder.comment("6789");
  EXPECT_TRUE(builder.first_limit().empty());
  // The 5 text bytes and 4 comment bytes make 9, within the limit of 10, so comment text counts
  // too; these 2 bytes make 11, which passes it. The recorded message names 4 GiB even with this
  // smaller limit.
  builder.text("ab");
  EXPECT_EQ(builder.first_limit(), "document text exceeds 4 GiB");
}

TEST(TreeBuilder, EmptyTextMakesNoNodeButEmptyCommentDoes) {
  TreeBuilder builder;
  builder.text("");
  builder.comment("");
  DomDocument doc = builder.finish();
  EXPECT_EQ(testing::dump(doc), "<!---->");
}

// Builds a Tag from a name and optional attributes, with its last field false; the span does not
// own its elements, so the array it views must outlive the call that uses the tag.
html::Tag tag(std::string_view name, std::span<const html::TagAttribute> attributes = {}) {
  return html::Tag{name, attributes, false};
}

TEST(TreeBuilder, AttributesOfAnEndTagApplyToTheCurrentElement) {
  TreeBuilder builder;
  builder.start_tag(tag("div"));
  builder.text("t");
  const html::TagAttribute title[] = {{"title", "x"}};
  // The title given on the end tag shows up on the div, and the next p comes out as its sibling,
  // so this end tag also closed the div.
  builder.end_tag(tag("div", title));
  builder.start_tag(tag("p"));
  DomDocument doc = builder.finish();
  EXPECT_EQ(testing::dump(doc), "div[title=x](\"t\") p");
}

TEST(TreeBuilder, DroppedAttributeNameDropsItsValue) {
  TreeBuilder builder;
  // The name "@x" is dropped and its value "1" goes with it; "y" keeps its empty value and dumps
  // as "y=".
  const html::TagAttribute attributes[] = {{"@x", "1"}, {"y", ""}};
  builder.start_tag(tag("p", attributes));
  EXPECT_EQ(testing::dump(builder.finish()), "p[y=]");
}

}  // namespace
}  // namespace sorvane::dom
