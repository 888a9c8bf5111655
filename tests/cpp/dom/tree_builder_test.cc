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

TEST(TreeBuilder, AttributeEventsWithoutAStartTagApplyToTheCurrentElement) {
  TreeBuilder builder;
  builder.start_tag_name("div");
  builder.start_tag_end(false);
  builder.text("t");
  builder.attribute_name("title");
  builder.attribute_value("x");
  builder.end_tag("div");
  builder.start_tag_name("p");
  builder.start_tag_end(false);
  DomDocument doc = builder.finish();
  EXPECT_EQ(testing::dump(doc), "div[title=x](\"t\") p");
}

TEST(TreeBuilder, DroppedAttributeNameDropsItsValue) {
  TreeBuilder builder;
  builder.start_tag_name("p");
  builder.attribute_name("@x");
  builder.attribute_value("1");
  builder.attribute_name("y");
  builder.start_tag_end(false);
  EXPECT_EQ(testing::dump(builder.finish()), "p[y=]");
}

}  // namespace
}  // namespace sorvane::dom
