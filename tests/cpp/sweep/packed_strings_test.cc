#include "sweep/packed_strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::sweep {
namespace {

TEST(PackedStrings, KeepsEachValueApartIncludingEmptyAndMissingOnes) {
  PackedStrings p;
  EXPECT_TRUE(p.empty());
  p.push("first");
  p.push_missing();
  p.push("");
  p.push_written([](std::string& out) { out += "writ"; out += "ten"; });
  p.push_missing();
  p.push(std::string_view("a\0b", 3));
  ASSERT_EQ(p.size(), 6u);
  EXPECT_FALSE(p.empty());
  const std::optional<std::string_view> want[] = {"first", std::nullopt, "", "written", std::nullopt,
                                                  std::string_view("a\0b", 3)};
  for (size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.present(i), want[i].has_value());
    EXPECT_EQ(p.value(i), want[i]);
    EXPECT_EQ(p.view(i), want[i].value_or(""));
  }
}

TEST(PackedStrings, AWriterThatWritesNothingGivesAnEmptyPresentValue) {
  PackedStrings p;
  p.push("x");
  p.push_written([](std::string&) {});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p.present(1));
  EXPECT_EQ(p.view(1), "");
  EXPECT_EQ(p.view(0), "x");
}

}  // namespace
}  // namespace sorvane::sweep
