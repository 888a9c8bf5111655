/*
 * Checks PackedStrings, a list of optional strings. A value can be copied in, produced by a writer
 * callback, marked missing, referenced in place in the caller's storage, or repeat an earlier
 * index. value returns nullopt for a missing entry, view returns "" for it, and present tells a
 * missing entry apart from an empty one.
 */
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
  // The length 3 is passed explicitly so the embedded NUL byte is kept as part of the value.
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
  // A writer that appends nothing still gives a present value, just an empty one.
  p.push_written([](std::string&) {});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p.present(1));
  EXPECT_EQ(p.view(1), "");
  EXPECT_EQ(p.view(0), "x");
}

// A value kept in place is the caller's bytes themselves; a repeat reads as
// the value it repeats, wherever that one is kept, and names it.
TEST(PackedStrings, InPlaceValuesAndRepeatsReadAsTheirOriginals) {
  // p.view(0) points into this string, so the string must outlive p.
  const std::string stored = "/home";
  PackedStrings p;
  p.push_in_place(stored);
  p.push("copied");
  p.push_missing();
  p.push_repeat(0);
  // This repeats the copied value at index 1, so it reads "copied", and repeat_of reports index 1
  // for it.
  p.push_repeat(1);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p.view(0).data(), stored.data());
  EXPECT_EQ(p.view(3).data(), stored.data());
  EXPECT_EQ(p.view(3), "/home");
  EXPECT_EQ(p.view(4), "copied");
  const std::optional<size_t> repeats[] = {std::nullopt, std::nullopt, std::nullopt, 0, 1};
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p.repeat_of(i), repeats[i]) << i;
  EXPECT_FALSE(p.present(2));
  EXPECT_TRUE(p.present(3));
}

}  // namespace
}  // namespace sorvane::sweep
