/*
 * Checks Result and Status. quarter chains two halvings with SV_ASSIGN_OR_RETURN, so an odd value
 * at either step returns that step's error unchanged. A copied Status keeps both its code and its
 * message.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane {
namespace {

Result<int> half(int x) {
  if (x % 2 != 0) return Status(Code::kInvalid, "odd: " + std::to_string(x));
  return x / 2;
}

Result<int> quarter(int x) {
  SV_ASSIGN_OR_RETURN(int h, half(x));
  SV_ASSIGN_OR_RETURN(int q, half(h));
  return q;
}

TEST(Result, CarriesValueOrError) {
  Result<int> ok = quarter(8);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 2);

  // quarter(6): half gives 3, then half(3) fails, so the error that comes back reads "odd: 3".
  Result<int> bad = quarter(6);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().code(), Code::kInvalid);
  EXPECT_EQ(bad.status().message(), "odd: 3");
}

TEST(Status, CopiesItsMessageAndDefaultsToOk) {
  Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.code(), Code::kOk);
  Status a(Code::kIo, "disk");
  Status b = a;
  EXPECT_EQ(b.message(), "disk");
  EXPECT_EQ(b.code(), Code::kIo);
}

}  // namespace
}  // namespace sorvane
