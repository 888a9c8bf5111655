// Selector texts that compile, shown by the canonical text of what they compile to.
#include <gtest/gtest.h>

#include "css/owned.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::compile;

// One table row: a selector text and the string that canonical_text must give for the list it
// compiles to.
struct Valid {
  const char* css;
  const char* canonical;
};

// The expected texts show the canonical rules. Known HTML tag and attribute names are lower-cased,
// while other names keep their case ("Text", "[TEXT]"). Within a compound the order is tag, id,
// attributes, pseudo-classes, then classes. A repeated id is kept once, but repeated classes are
// all kept. Every combinator and comma gets single spaces. Text after a stray ')' is dropped.
// Attribute values are printed in single quotes with entities decoded, and references that do not
// decode stay verbatim. A later [text=...] replaces an earlier one.
const Valid kValid[] = {
    {"div", "div"},
    {"DIV", "div"},
    {"my-tag", "my-tag"},
    {"Text", "Text"},
    {"h1", "h1"},
    {"div#main.a.b[href]:first-child", "div#main[href]:first-child.a.b"},
    {"div.a#main", "div#main.a"},
    {"#a#a", "#a"},
    {".a.a", ".a.a"},
    {"#-a._1", "#-a._1"},
    {"a > b", "a > b"},
    {"a>b", "a > b"},
    {"a >b", "a > b"},
    {"a> b", "a > b"},
    {"a  >  b", "a > b"},
    {"a b", "a b"},
    {"a\t\nb", "a b"},
    {"a ~ b + c d", "a ~ b + c d"},
    {"a+b~c", "a + b ~ c"},
    {"a, b", "a, b"},
    {"a,b", "a, b"},
    {"  a, b", "a, b"},
    {"a ", "a"},
    {"a)xyz", "a"},
    {":first-child", ":first-child"},
    {":root:empty:last-child:only-child", ":root:empty:last-child:only-child"},
    {":first-of-type:last-of-type:only-of-type", ":first-of-type:last-of-type:only-of-type"},
    {":nth-child(2n+1)", ":nth-child(2n+1)"},
    {":nth-last-child(odd)", ":nth-last-child(odd)"},
    {":nth-of-type(EVEN)", ":nth-of-type(even)"},
    {":nth-last-of-type(n)", ":nth-last-of-type(n)"},
    {":nth-child(2n)", ":nth-child(2n)"},
    {":nth-child(n+1)", ":nth-child(n+1)"},
    {":nth-child(3n+0)", ":nth-child(3n+0)"},
    {":nth-child(5)", ":nth-child(5)"},
    {":nth-child(-n+3)", ":nth-child(-n+3)"},
    {":nth-child(-2n+1)", ":nth-child(-2n+1)"},
    {":nth-child(0n+1)", ":nth-child(n+1)"},
    {":nth-child(007n)", ":nth-child(7n)"},
    {":nth-child(18446744073709551615)", ":nth-child(18446744073709551615)"},
    {":not(.x)", ":not(.x)"},
    {":is( a)", ":is(a)"},
    {":is(a, b > c)", ":is(a, b > c)"},
    {":has(a)", ":has(a)"},
    {":has(> a)", ":has(> a)"},
    {":has(~ a)", ":has(~ a)"},
    {":has(+ a b)", ":has(+ a b)"},
    {":has()", ":has()"},
    {":has(,a)", ":has(, a)"},
    {":has(a,)", ":has(a, )"},
    {":not(:is(a > b, c:has(> d)))", ":not(:is(a > b, c:has(> d)))"},
    {"[data-x]", "[data-x]"},
    {"[xml:lang]", "[xml:lang]"},
    {"[h1.a]", "[h1.a]"},
    {"[HREF]", "[href]"},
    {"[TEXT]", "[TEXT]"},
    {"[text]", "[text]"},
    {"[CLASS='x']", "[class='x']"},
    {"[title='']", "[title='']"},
    {"[title=\"it's\"]", "[title='it's']"},
    {"[title='say \"hi\"']", "[title='say \"hi\"']"},
    {"[title='a\\']", "[title='a\\']"},
    {"[title='a&amp;b']", "[title='a&b']"},
    {"[title='&lt;&#65;&#x42;&#X43;&notin;']", "[title='<ABC\xE2\x88\x89']"},
    {"[title='&#0;&#1;&#xD800;&#x110000;&amp']", "[title='&#0;&#1;&#xD800;&#x110000;&amp']"},
    {"[title='&#9;&#10;&#12;&#13;']", "[title='\t\n\f\r']"},
    {"[title='&unknownname;']", "[title='&unknownname;']"},
    {"[a='x' i]", "[a='x' i]"},
    {"[a='x' s]", "[a='x' s]"},
    {"[a^='x'][a*='x'][a$='x'][a~='x'][a|='x']", "[a^='x'][a*='x'][a$='x'][a~='x'][a|='x']"},
    {"[text='a'][text='b']", "[text='b']"},
    {"p[class~='x'].y[title]", "p[title][class~='x'].y"},
    {"a[b='\xC3\xA9']", "a[b='\xC3\xA9']"},
};

// Each row is checked two ways: the canonical text must equal the expected string, and source()
// must return the input exactly as written. For example, "a>b" keeps its source "a>b" while its
// canonical text is "a > b".
TEST(SelectorParser, ValidTextsCompileToTheirCanonicalForm) {
  for (const Valid& v : kValid) {
    // Failure messages carry the input text, so a failing row can be found in the table.
    SCOPED_TRACE(v.css);
    OwnedSelector s = compile(v.css);
    EXPECT_EQ(canonical_text(s.list()), v.canonical);
    EXPECT_EQ(s.source(), v.css);
  }
}

// Expects a list of exactly one complex selector with no combinator parts, and returns that
// selector's only compound. EXPECT is used rather than ASSERT, so a mismatch is recorded and the
// caller still receives the first compound.
const CompoundSelector& only_compound(const OwnedSelector& s) {
  EXPECT_EQ(s.list().selectors().size(), 1u);
  EXPECT_TRUE(s.list().selectors()[0].parts.empty());
  return s.list().selectors()[0].first;
}

// Attribute selectors are sorted by name. [class~='x'] goes to class_patterns, and [text] goes to
// text_predicate. The remaining three go to attributes in source order. [title] has no value while
// [title=''] has an empty one, which shows that "absent" and "empty" stay distinct. The unknown
// name data-x keeps kUnknown and records the i flag.
TEST(SelectorParser, AttributeSelectorsLandByName) {
  OwnedSelector s = compile("[class~='x'][title][title=''][text][data-x='a' i]");
  const CompoundSelector& c = only_compound(s);
  ASSERT_EQ(c.class_patterns.size(), 1u);
  EXPECT_EQ(c.class_patterns[0].op, AttrOperator::kWord);
  ASSERT_EQ(c.attributes.size(), 3u);
  EXPECT_FALSE(c.attributes[0].value.has_value());
  EXPECT_EQ(c.attributes[0].name_kind, NameKind::kKnown);
  ASSERT_TRUE(c.attributes[1].value.has_value());
  EXPECT_EQ(*c.attributes[1].value, "");
  EXPECT_EQ(c.attributes[2].name_kind, NameKind::kOther);
  EXPECT_EQ(c.attributes[2].attr, dom::attr::kUnknown);
  EXPECT_EQ(c.attributes[2].case_mode, CaseMode::kInsensitive);
  ASSERT_TRUE(c.text_predicate.has_value());
  EXPECT_EQ(c.text_predicate->name_kind, NameKind::kText);
  EXPECT_FALSE(c.text_predicate->value.has_value());
}

// A known HTML tag, matched case-insensitively, sets tag and stores no name. Any other name,
// including text, comment and DOCTYPE, leaves tag as kUnknown and keeps the name exactly as
// written.
TEST(SelectorParser, TypeSelectorsAreKnownTagsOrNames) {
  struct Case {
    const char* css;
    HtmlTag tag;
    bool has_name;
  } cases[] = {
      {"div", dom::html_tag_from_name("div"), false},
      {"DiV", dom::html_tag_from_name("div"), false},
      {"my-widget", dom::tag::kUnknown, true},
      {"text", dom::tag::kUnknown, true},
      {"comment", dom::tag::kUnknown, true},
      {"sys_root", dom::tag::kUnknown, true},
      {"DOCTYPE", dom::tag::kUnknown, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    OwnedSelector s = compile(c.css);
    const CompoundSelector& compound = only_compound(s);
    EXPECT_EQ(compound.tag, c.tag);
    EXPECT_EQ(compound.tag_name.present(), c.has_name);
    if (c.has_name) {
      EXPECT_EQ(compound.tag_name.name, c.css);
    }
  }
}

// Expected fields per form. "-n+3" becomes step 1, offset 3, backward. "0n+3" stays kStepOffset
// with step 0. A bare "n" is kStep with step 1. A plain number is kOffset. "oDd" is kOdd. The
// largest uint64_t value parses exactly for both step and offset.
TEST(SelectorParser, OrdinalPatternFields) {
  struct Case {
    const char* css;
    OrdinalForm form;
    uint64_t step, offset;
    bool backward;
  } cases[] = {
      {":nth-child(-n+3)", OrdinalForm::kStepOffset, 1, 3, true},
      {":nth-child(0n+3)", OrdinalForm::kStepOffset, 0, 3, false},
      {":nth-child(2n)", OrdinalForm::kStep, 2, 0, false},
      {":nth-child(n)", OrdinalForm::kStep, 1, 0, false},
      {":nth-child(4)", OrdinalForm::kOffset, 0, 4, false},
      {":nth-child(oDd)", OrdinalForm::kOdd, 0, 0, false},
      {":nth-child(18446744073709551615n+18446744073709551615)", OrdinalForm::kStepOffset,
       18446744073709551615ull, 18446744073709551615ull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    OwnedSelector s = compile(c.css);
    const OrdinalPattern& p = only_compound(s).pseudo_classes.at(0).nth;
    EXPECT_EQ(p.form, c.form);
    // Step is compared only for the forms that carry one, because the other forms leave it
    // unchecked.
    if (c.form == OrdinalForm::kStep || c.form == OrdinalForm::kStepOffset) {
      EXPECT_EQ(p.step, c.step);
    }
    EXPECT_EQ(p.offset, c.offset);
    EXPECT_EQ(p.backward, c.backward);
  }
}

// Each part holds the combinator that comes before its compound, read left to right, so "ul > li +
// li ~ p q" yields child, next-sibling, subsequent-sibling, descendant.
TEST(SelectorParser, CombinatorsAndRelativeSelectors) {
  OwnedSelector s = compile("ul > li + li ~ p q");
  const ComplexSelector& c = s.list().selectors().at(0);
  ASSERT_EQ(c.parts.size(), 4u);
  EXPECT_EQ(c.parts[0].combinator, Combinator::kChild);
  EXPECT_EQ(c.parts[1].combinator, Combinator::kNextSibling);
  EXPECT_EQ(c.parts[2].combinator, Combinator::kSubsequentSibling);
  EXPECT_EQ(c.parts[3].combinator, Combinator::kDescendant);

  // Inside :has, an empty argument still counts as one relative selector, with no parts. "a" with
  // no leading combinator gets a descendant part, so ":has(,a)" has two entries and ":has()" has
  // one.
  OwnedSelector has = compile(":has(,a):has()");
  const CompoundSelector& compound = only_compound(has);
  ASSERT_EQ(compound.pseudo_classes.size(), 2u);
  ASSERT_EQ(compound.pseudo_classes[0].relative.size(), 2u);
  EXPECT_TRUE(compound.pseudo_classes[0].relative[0].parts.empty());
  EXPECT_EQ(compound.pseudo_classes[0].relative[1].parts.at(0).combinator, Combinator::kDescendant);
  ASSERT_EQ(compound.pseudo_classes[1].relative.size(), 1u);
  EXPECT_TRUE(compound.pseudo_classes[1].relative[0].parts.empty());
}

// The list is copied while the OwnedSelector is alive, then the owner goes out of scope. The
// decoded value "a&b", the class name and source() must still read correctly from the copy, so the
// list's strings cannot depend on the owner's lifetime.
TEST(SelectorParser, DecodedValuesOutliveTheSelectorThroughCopies) {
  SelectorList copy;
  {
    OwnedSelector s = compile("p[title='a&amp;b'][lang='en'].x");
    copy = s.list();
  }
  const CompoundSelector& c = copy.selectors().at(0).first;
  EXPECT_EQ(*c.attributes.at(0).value, "a&b");
  EXPECT_EQ(*c.attributes.at(1).value, "en");
  EXPECT_EQ(c.classes.at(0).name, "x");
  EXPECT_EQ(copy.source(), "p[title='a&amp;b'][lang='en'].x");
}

}  // namespace
}  // namespace sorvane::css
