// The table rules run at open, each by a broken layout that only that rule
// refuses, with its text, and the order in which the rules are applied.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/meta.h"
#include "meta_test_sections.h"

namespace sorvane::archive {
namespace {

using namespace meta_test;

// At 36 bytes this name runs past sixteen, so every expected text that quotes column 0 checks that
// the whole of a long name comes back in the message.
const std::string kLongName = "a str field named past sixteen bytes";

// str (long name), int, float, bool; two rows.
Bytes two_row_table() {
  // The second row leaves "n" null; column 0 keeps "ab" and "c", so its string ends are 2 and 3
  // over 3 data bytes, which the "str ends" cases below rely on.
  return build_section({{kLongName, MetaType::kStr}, {"n", MetaType::kInt}, {"f", MetaType::kFloat}, {"b", MetaType::kBool}},
                       {{std::string_view("ab"), int64_t{1}, 1.0, true}, {std::string_view("c"), std::nullopt, 2.0, false}});
}

// Offset of column 0's first array, the u32 string ends: the first end sits at the returned offset
// and the second 4 bytes later.
size_t str_ends(const Bytes& s) { return array_at(s, column_record(s, 0) + kMetaColumnFirstAt); }

// One damage, applied to a freshly built table, together with the document count passed to
// validation and the text that validation must return.
struct Case {
  const char* what;
  std::function<void(Bytes&)> damage;
  uint64_t doc_count;
  std::string text;  // "" when accepted
};

// The cases run in the order the rules are applied; a case with two damages shows which rule wins
// by which text it expects.
TEST(MetaValidate, EachRuleWithItsText) {
  // The first case with no damage sets the baseline: an intact two-row table against 2 documents
  // is accepted.
  const std::vector<Case> cases = {
      {"intact", [](Bytes&) {}, 2, ""},
      // 1: names, types and columns counts.
      {"fewer names", [](Bytes& s) { set_count(s, root_of(s) + kMetaNamesAt, 3); }, 2,
       "metadata table names/types/columns lengths differ"},
      {"fewer types", [](Bytes& s) { set_count(s, root_of(s) + kMetaTypesAt, 3); }, 2,
       "metadata table names/types/columns lengths differ"},
      {"fewer columns", [](Bytes& s) { set_count(s, root_of(s) + kMetaColumnsAt, 3); }, 2,
       "metadata table names/types/columns lengths differ"},
      // 3: type codes, all before any column.
      {"type code 4", [](Bytes& s) { s[array_at(s, root_of(s) + kMetaTypesAt) + 2] = 4; }, 2,
       "unknown metadata type code 4"},
      {"type code 255 after a broken column",
       [](Bytes& s) {
         // Cutting the str column's validity to one entry would alone give the offsets/validity
         // text, but the type-code text is expected because every type code is checked before any
         // column.
         set_count(s, column_record(s, 0) + kMetaColumnThirdAt, 1);
         // Field 3's type byte gets code 255, which no type uses.
         s[array_at(s, root_of(s) + kMetaTypesAt) + 3] = 255;
       },
       2, "unknown metadata type code 255"},
      // 4.1: str columns.
      {"str validity short", [](Bytes& s) { set_count(s, column_record(s, 0) + kMetaColumnThirdAt, 1); }, 2,
       "metadata column '" + kLongName + "': offsets/validity length mismatch"},
      {"str validity short, document count also wrong",
       [](Bytes& s) { set_count(s, column_record(s, 0) + kMetaColumnThirdAt, 1); }, 5,
       "metadata column '" + kLongName + "': offsets/validity length mismatch"},
      {"str ends decrease", [](Bytes& s) { store_u32(s.data() + str_ends(s) + 4, 1); }, 2,
       "metadata column '" + kLongName + "': string offsets not monotonic/in range"},
      {"str end past data", [](Bytes& s) { store_u32(s.data() + str_ends(s) + 4, 4); }, 2,
       "metadata column '" + kLongName + "': string offsets not monotonic/in range"},
      {"str first end past data", [](Bytes& s) { set_count(s, column_record(s, 0) + kMetaColumnSecondAt, 1); }, 2,
       "metadata column '" + kLongName + "': string offsets not monotonic/in range"},
      {"str data after the last end", [](Bytes& s) {
         // Both ends become 0, which is monotonic and in range, and all 3 data bytes lie unused
         // after the last end; this layout is accepted.
         store_u32(s.data() + str_ends(s), 0);
         store_u32(s.data() + str_ends(s) + 4, 0);
       }, 2, ""},
      // 4.2: int, float, bool columns.
      {"int validity short", [](Bytes& s) { set_count(s, column_record(s, 1) + kMetaColumnSecondAt, 1); }, 2,
       "metadata column 'n': values/validity length mismatch"},
      {"float validity short", [](Bytes& s) { set_count(s, column_record(s, 2) + kMetaColumnSecondAt, 0); }, 2,
       "metadata column 'f': values/validity length mismatch"},
      {"bool values short", [](Bytes& s) { set_count(s, column_record(s, 3) + kMetaColumnFirstAt, 1); }, 2,
       "metadata column 'b': values/validity length mismatch"},
      // 4.3: rows against documents; the first column decides.
      {"more documents", [](Bytes&) {}, 3, "metadata column '" + kLongName + "' has 2 rows, archive has 3 documents"},
      {"no documents", [](Bytes&) {}, 0, "metadata column '" + kLongName + "' has 2 rows, archive has 0 documents"},
      {"one column short of rows",
       [](Bytes& s) {
         // The float column's values and validity are both cut to 1, so they agree with each
         // other, but "f" now has 1 row against 2 documents; every column's row count is compared,
         // not only the first column's.
         set_count(s, column_record(s, 2) + kMetaColumnFirstAt, 1);
         set_count(s, column_record(s, 2) + kMetaColumnSecondAt, 1);
       },
       2, "metadata column 'f' has 1 rows, archive has 2 documents"},
      // A column whose tag differs from its field's type, before its own rules.
      {"int column declared str", [](Bytes& s) { s[array_at(s, root_of(s) + kMetaTypesAt) + 1] = 0; }, 2,
       "metadata column 'n' holds int values, its field is str"},
      {"str column declared bool, its validity also short",
       [](Bytes& s) {
         // Field 0's type becomes code 3 (bool, going by the case name) while its column still
         // holds strings; the tag mismatch is reported before the short validity is ever looked
         // at.
         s[array_at(s, root_of(s) + kMetaTypesAt)] = 3;
         set_count(s, column_record(s, 0) + kMetaColumnThirdAt, 1);
       },
       2, "metadata column '" + kLongName + "' holds str values, its field is bool"},
      {"bool column tagged float", [](Bytes& s) { s[column_record(s, 3) + kMetaColumnTagAt] = kMetaTagFloat; }, 2,
       "<structural>"},
      {"float column tagged int", [](Bytes& s) { s[column_record(s, 2) + kMetaColumnTagAt] = kMetaTagInt; }, 2,
       "metadata column 'f' holds int values, its field is float"},
      {"validity byte 9", [](Bytes& s) { s[array_at(s, column_record(s, 1) + kMetaColumnSecondAt)] = 9; }, 2, ""},
  };
  // Each case starts from a new table, so one case's damage never carries into the next.
  for (const Case& c : cases) {
    Bytes s = two_row_table();
    c.damage(s);
    // An empty text means the table was accepted; c.what labels any failing case in the output.
    EXPECT_EQ(validate_text(s, c.doc_count), c.text) << c.what;
  }
}

// A str column whose validity array is shorter than its rows, with a document count that is also
// wrong.
TEST(MetaValidate, StrColumnOfThreeEndsAndTwoValidityBytes) {
  Bytes s = build_section({{"s", MetaType::kStr}},
                          {{std::string_view("x")}, {std::string_view("y")}, {std::string_view("z")}});
  // Three rows but only two validity entries.
  set_count(s, column_record(s, 0) + kMetaColumnThirdAt, 2);
  // The length mismatch is found before rows are compared with documents.
  EXPECT_EQ(validate_text(s, 7), "metadata column 's': offsets/validity length mismatch");
}

// With no fields there is no column whose row count could disagree with the documents.
TEST(MetaValidate, TableWithoutFieldsFitsAnyDocumentCount) {
  Bytes s = build_section({}, {});
  // Counts up to 2^40 are accepted alike.
  for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 40}) EXPECT_EQ(validate_text(s, n), "") << n;
}

}  // namespace
}  // namespace sorvane::archive
