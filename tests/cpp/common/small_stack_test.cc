/*
 * Pushes 100 values onto a SmallStack with 4 inline slots, forcing a move to the heap, then checks
 * that indexed order and pop order both hold.
 */
#include "common/small_stack.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(SmallStack, KeepsOrderAcrossTheMoveToTheHeap) {
  SmallStack<uint32_t, 4> stack;
  for (uint32_t i = 0; i < 100; ++i) stack.push(i);
  ASSERT_EQ(stack.size(), 100u);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(stack[i], i);
  for (uint32_t i = 100; i-- > 0;) {
    EXPECT_EQ(stack.top(), i);
    stack.pop();
  }
  EXPECT_TRUE(stack.empty());
}

}  // namespace
}  // namespace sorvane
