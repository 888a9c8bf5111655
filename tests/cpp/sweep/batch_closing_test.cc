/*
 * Tests closes_batch_before, which decides whether a document's column bytes must start a new
 * batch. The batch closes first when any column's total would exceed the byte budget, or when any
 * utf8 column would pass the offset limit. For the budget, metadata columns count only what the
 * batch already holds. The tests also check that the saturating helpers and ColumnBytes::add clamp
 * at UINT64_MAX instead of wrapping.
 */
#include "sweep/batch_closing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sorvane::sweep {
namespace {

// Equals INT32_MAX and is passed as the offset limit in these tests.
constexpr uint64_t kLimit = 2147483647;
// 2^33 is far above kLimit, so in these cases the limit is reached before the budget.
constexpr uint64_t kBig = uint64_t{1} << 33;  // a budget above the offset limit

// One attribute column and one metadata column; every column starts at 0.
ColumnBytes bytes() { return ColumnBytes(1, 1); }

TEST(BatchClosing, EachColumnClosesOnlyPastTheBudget) {
  enum Column { kKey, kText, kAttr };
  for (Column column : {kKey, kText, kAttr}) {
    for (uint64_t added : {uint64_t{39}, uint64_t{40}, uint64_t{41}}) {
      SCOPED_TRACE(testing::Message() << "column " << column << " adds " << added);
      ColumnBytes batch = bytes();
      ColumnBytes doc = bytes();
      // These references bind to the chosen column, so one loop body tests the key, the text and
      // the first attribute column alike.
      uint64_t& held = column == kKey ? batch.key : column == kText ? batch.text : batch.attrs[0];
      uint64_t& more = column == kKey ? doc.key : column == kText ? doc.text : doc.attrs[0];
      held = 60;
      more = added;
      // Reaching the budget exactly is allowed.
      EXPECT_EQ(closes_batch_before(batch, doc, 100, kLimit), added > 40);
    }
  }
}

TEST(BatchClosing, MetadataCountsOnlyWhatTheBatchHolds) {
  ColumnBytes batch = bytes();
  ColumnBytes doc = bytes();
  // Held metadata of 100 equals the budget, so the 1000 the document brings does not close the
  // batch. At 101 held, the batch closes even though the document adds nothing.
  batch.metas[0] = 100;
  doc.metas[0] = 1000;
  EXPECT_FALSE(closes_batch_before(batch, doc, 100, kLimit)) << "may pass the budget by one document";
  batch.metas[0] = 101;
  doc.metas[0] = 0;
  EXPECT_TRUE(closes_batch_before(batch, doc, 100, kLimit));
}

TEST(BatchClosing, ZeroBudgetClosesBeforeAnyBytes) {
  ColumnBytes batch = bytes();
  ColumnBytes doc = bytes();
  EXPECT_FALSE(closes_batch_before(batch, doc, 0, kLimit)) << "empty keys add nothing";
  // One key byte makes the total 1, which exceeds a zero budget.
  doc.key = 1;
  EXPECT_TRUE(closes_batch_before(batch, doc, 0, kLimit));
}

// A budget above the offset limit: the limit closes the batch instead of
// letting the column fail, for every utf8 column, metadata counting this
// document's own values.
TEST(BatchClosing, BudgetAboveTheOffsetLimitClosesAtTheLimit) {
  enum Column { kKey, kText, kAttr, kMeta };
  for (Column column : {kKey, kText, kAttr, kMeta}) {
    SCOPED_TRACE(column);
    ColumnBytes batch = bytes();
    ColumnBytes doc = bytes();
    uint64_t& held = column == kKey    ? batch.key
                     : column == kText ? batch.text
                     : column == kAttr ? batch.attrs[0]
                                       : batch.metas[0];
    uint64_t& more = column == kKey ? doc.key : column == kText ? doc.text : column == kAttr ? doc.attrs[0] : doc.metas[0];
    // kLimit - 10 plus 10 lands exactly on the limit and fits. Plus 11 passes it by one and
    // closes, even under an unlimited budget. Unlike the budget check, metadata counts the
    // document's bytes here.
    held = kLimit - 10;
    more = 10;
    EXPECT_FALSE(closes_batch_before(batch, doc, kBig, kLimit)) << "exactly the limit fits";
    more = 11;
    EXPECT_TRUE(closes_batch_before(batch, doc, kBig, kLimit));
    EXPECT_TRUE(closes_batch_before(batch, doc, UINT64_MAX, kLimit));
  }
}

TEST(BatchClosing, SizesNearTheTopOfTheRangeSaturate) {
  ColumnBytes batch = bytes();
  ColumnBytes doc = bytes();
  batch.key = UINT64_MAX - 1;
  doc.key = 5;
  // UINT64_MAX - 1 plus 5 saturates to UINT64_MAX, which exceeds a budget of UINT64_MAX - 1. With
  // both the budget and the limit at UINT64_MAX, no total can exceed them.
  EXPECT_TRUE(closes_batch_before(batch, doc, UINT64_MAX - 1, UINT64_MAX)) << "no wrap-around to a small sum";
  EXPECT_FALSE(closes_batch_before(batch, doc, UINT64_MAX, UINT64_MAX));
  // 2^40 times 2^40 is 2^80, which overflows, so the product clamps to UINT64_MAX.
  EXPECT_EQ(mul_saturated(uint64_t{1} << 40, uint64_t{1} << 40), UINT64_MAX);
  EXPECT_EQ(mul_saturated(0, UINT64_MAX), 0u);
  EXPECT_EQ(add_saturated(UINT64_MAX, 1), UINT64_MAX);
  // add saturates each column too, so the key total stays at UINT64_MAX instead of wrapping to 3.
  batch.add(doc);
  EXPECT_EQ(batch.key, UINT64_MAX);
}

}  // namespace
}  // namespace sorvane::sweep
