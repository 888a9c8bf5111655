// The structural walk of the metadata table and reads over hostile bytes:
// each broken layout is refused, and no damaged section that passes the
// checks can make a read leave it or throw.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/meta.h"
#include "archive/structural_check.h"
#include "meta_test_sections.h"

namespace sorvane::archive {
namespace {

using namespace meta_test;

// Builds a three-row section with one column of each type. The first name is longer than sixteen
// bytes, which the out-of-line name cases below rely on, and the third row's text is a multi-byte
// UTF-8 sequence.
Bytes sample() {
  return build_section({{"a name longer than sixteen", MetaType::kStr},
                        {"n", MetaType::kInt},
                        {"f", MetaType::kFloat},
                        {"b", MetaType::kBool}},
                       {{std::string_view("ab"), int64_t{1}, 1.0, true},
                        {std::nullopt, int64_t{-1}, std::nullopt, false},
                        {std::string_view("\xE2\x82\xAC"), std::nullopt, 3.0, std::nullopt}});
}

// Runs only the structural check, not validate_meta_table, so a section that is laid out correctly
// but has the wrong row count still passes.
bool passes(const Bytes& s) { return MetaTableView::check(s).has_value(); }

TEST(MetaLayout, CheckedRootFindsTheRoot) {
  Bytes s = sample();
  // root_of puts the root at the section's size minus kMetaTableRootSize, and checked_root must
  // find that same offset.
  EXPECT_EQ(checked_root(s, RootType::kMetaTable), std::optional<size_t>(root_of(s)));
}

TEST(MetaLayout, BrokenLayoutsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Each case damages a fresh copy of the sample in one place, and the check must then refuse it.
  const std::vector<Case> cases = {
      {"unknown column tag", [](Bytes& s) { s[column_record(s, 1) + kMetaColumnTagAt] = 4; }},
      {"int values misaligned", [](Bytes& s) { move_array(s, column_record(s, 1) + kMetaColumnFirstAt, 4); }},
      {"str ends misaligned", [](Bytes& s) { move_array(s, column_record(s, 0) + kMetaColumnFirstAt, 1); }},
      {"types before names", [](Bytes& s) { move_array(s, root_of(s) + kMetaTypesAt, -16); }},
      {"str data before its ends", [](Bytes& s) { move_array(s, column_record(s, 0) + kMetaColumnSecondAt, -4); }},
      {"column arrays out of column order",
       [](Bytes& s) { move_array(s, column_record(s, 2) + kMetaColumnFirstAt, -8); }},
      {"values inside the columns array",
       [](Bytes& s) {
         // Shifts column 3's first array by the gap between its current target and column 0's
         // record, so it lands inside the columns array itself.
         size_t field = column_record(s, 3) + kMetaColumnFirstAt;
         move_array(s, field, static_cast<int64_t>(column_record(s, 0)) - static_cast<int64_t>(array_at(s, field)));
       }},
      {"str validity past the section",
       [](Bytes& s) { move_array(s, column_record(s, 0) + kMetaColumnThirdAt, 1 << 20); }},
      {"array past the section", [](Bytes& s) { move_array(s, column_record(s, 3) + kMetaColumnSecondAt, 1 << 20); }},
      {"array before the section", [](Bytes& s) { move_array(s, root_of(s) + kMetaNamesAt, -(1 << 20)); }},
      {"count overflows", [](Bytes& s) { set_count(s, column_record(s, 1) + kMetaColumnFirstAt, uint64_t{1} << 61); }},
      {"huge count", [](Bytes& s) { set_count(s, root_of(s) + kMetaColumnsAt, ~uint64_t{0}); }},
      {"out-of-line name not UTF-8", [](Bytes& s) { s[0] = 0xFF; }},
      {"inline name not UTF-8", [](Bytes& s) { s[array_at(s, root_of(s) + kMetaNamesAt) + 16] = 0xC3; }},
      {"short out-of-line name",
       [](Bytes& s) { store_u64(s.data() + array_at(s, root_of(s) + kMetaNamesAt), 0x80 | 16); }},
      {"truncated to the root's size", [](Bytes& s) { s.erase(s.begin(), s.end() - 40); }},
  };
  // If the intact sample failed, every refusal below would prove nothing.
  ASSERT_TRUE(passes(sample()));
  for (const Case& c : cases) {
    Bytes s = sample();
    c.damage(s);
    EXPECT_FALSE(passes(s)) << c.what;
  }
}

TEST(MetaLayout, SectionMustSitOnAnAlignedAddress) {
  Bytes s = sample();
  // A uint64_t buffer starts on an 8-byte boundary. The two spare words leave room for the copies
  // at offsets 8 and 4, so base + 8 is aligned and base + 4 is not.
  std::vector<uint64_t> storage(s.size() / 8 + 2);
  auto* base = reinterpret_cast<uint8_t*>(storage.data());
  std::memcpy(base + 8, s.data(), s.size());
  EXPECT_TRUE(MetaTableView::check({base + 8, s.size()}).has_value());
  std::memcpy(base + 4, s.data(), s.size());
  EXPECT_FALSE(MetaTableView::check({base + 4, s.size()}).has_value());
}

// Reads everything a section offers, the way the open, the schema, the
// table readers and the loader do.
void read_everything(const Bytes& s, uint64_t doc_count) {
  std::optional<MetaTableView> view = MetaTableView::check(s);
  // Reads continue whenever the layout passes, even if validation fails, so each read must stay
  // inside a table that passes the structure check but breaks the value rules.
  if (!view) return;
  (void)validate_meta_table(*view, doc_count);
  (void)view->schema();
  for (uint64_t j = 0; j < view->name_count(); ++j) (void)view->name(j);
  for (uint64_t j = 0; j < view->type_count(); ++j) (void)view->type_code(j);
  for (uint64_t j = 0; j < view->column_count(); ++j) {
    MetaColumnView c = view->column(j);
    // Goes two rows past the validity count so that reads beyond the stored rows are exercised
    // too.
    for (uint64_t r = 0; r <= c.validity_count() + 1; ++r) (void)meta_cell(c, r);
  }
  Result<MetaTable> loaded = load_meta_table(s, doc_count);
  // meta_builder_from_loaded throws InvariantError for tables that did not come through a
  // successful load, so it is only reached after one.
  if (loaded.ok()) (void)meta_builder_from_loaded(std::move(loaded).value());
}

TEST(MetaLayout, EveryFlippedByteIsSafeToRead) {
  const Bytes intact = sample();
  uint64_t survivors = 0;
  for (size_t i = 0; i < intact.size(); ++i) {
    // The masks flip the lowest bit, bit 2, the top bit and the whole byte. The doc count of 3
    // matches the sample's three rows.
    for (uint8_t mask : {0x01, 0x04, 0x80, 0xFF}) {
      Bytes s = intact;
      s[i] ^= mask;
      EXPECT_NO_THROW(read_everything(s, 3)) << "byte " << i << " mask " << int{mask};
      // Survivors prove that some damaged sections got past the check and reached the reads above.
      if (passes(s)) ++survivors;
    }
  }
  // Value bytes are not part of the layout, so many flips pass the checks and
  // were read above.
  EXPECT_GT(survivors, 0u);
}

}  // namespace
}  // namespace sorvane::archive
