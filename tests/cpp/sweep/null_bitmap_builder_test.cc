/*
 * Checks NullBitmapBuilder, which takes validity bits one at a time or in runs and keeps track of
 * the length and the null count. finish returns a bitmap only if a null was appended, and
 * otherwise returns null. finish also resets the builder so it can be used again.
 */
#include "sweep/arrow/null_bitmap_builder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sorvane::arrow {
namespace {

// A run of count entries that are all valid or all null.
struct ValidityRun {
  uint64_t count;
  bool valid;
};

struct Case {
  const char* name;
  std::vector<ValidityRun> runs;
};

// Runs that start, end and cross byte edges, before and after the first null.
const Case kCases[] = {
    {"empty", {}},
    {"all valid", {{20, true}}},
    {"first entry null", {{1, false}, {9, true}}},
    {"null at bit 7", {{7, true}, {1, false}, {1, true}}},
    {"null at bit 8", {{8, true}, {1, false}}},
    {"long valid run after null", {{3, true}, {2, false}, {70, true}, {1, false}}},
    {"long null run", {{5, true}, {67, false}, {2, true}}},
    {"only nulls", {{17, false}}},
};

// Alongside the builder, the test keeps the expected bits in a vector<bool>, then compares the two
// bit by bit.
TEST(NullBitmapBuilder, BitsMatchTheAppendedRuns) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NullBitmapBuilder builder;
    std::vector<bool> expected;
    for (const ValidityRun& run : c.runs) {
      builder.append_n(run.count, run.valid);
      expected.insert(expected.end(), run.count, run.valid);
    }
    uint64_t nulls = 0;
    for (bool v : expected) nulls += v ? 0 : 1;
    EXPECT_EQ(builder.length(), expected.size());
    EXPECT_EQ(builder.null_count(), nulls);
    BufferPtr bitmap = builder.finish();
    if (nulls == 0) {
      EXPECT_EQ(bitmap, nullptr) << "a column without nulls carries no bitmap";
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    // The buffer may be longer than bitmap_bytes(length); any padding bits beyond the length must
    // read as cleared.
    ASSERT_GE(bitmap->size(), bitmap_bytes(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(bitmap_bit(bitmap->data(), i), expected[i]) << i;
    // Bits past the length stay clear.
    for (size_t i = expected.size(); i < bitmap->size() * 8; ++i) EXPECT_FALSE(bitmap_bit(bitmap->data(), i)) << i;
  }
}

// After finish, the length and null count are back at zero, so a later run of only valid entries
// makes no bitmap.
TEST(NullBitmapBuilder, FinishLeavesTheBuilderEmpty) {
  NullBitmapBuilder builder;
  builder.append(false);
  builder.append(true);
  ASSERT_NE(builder.finish(), nullptr);
  EXPECT_EQ(builder.length(), 0u);
  EXPECT_EQ(builder.null_count(), 0u);
  builder.append_n(9, true);
  EXPECT_FALSE(builder.has_bitmap());
  EXPECT_EQ(builder.finish(), nullptr);
}

}  // namespace
}  // namespace sorvane::arrow
