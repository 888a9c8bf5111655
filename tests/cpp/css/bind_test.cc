// Binding names to one document's tables.
#include <gtest/gtest.h>

#include <string>

#include "css/bind.h"
#include "css_test_support.h"

namespace sorvane::css {
namespace {

using testing::Page;

// Every bind field of a list, in binding order, as text.
void summarize(const std::vector<ComplexSelector>& list, std::string& out);

// Appends each present bind field of a compound as kind/value text, then descends into the
// selector lists and relative parts of its pseudo-classes. Nested names therefore appear after the
// outer ones, in selector order.
void summarize(const CompoundSelector& c, std::string& out) {
  if (c.tag_name.present()) {
    out += "tag:" + std::to_string(static_cast<int>(c.tag_name.bind_kind)) + "/" +
           std::to_string(c.tag_name.slot_code) + "/" + std::to_string(c.tag_name.identity) + " ";
  }
  if (c.id.present()) out += "id:" + std::to_string(c.id.bind_kind) + "/" + std::to_string(c.id.entry) + " ";
  for (const ClassSelector& k : c.classes) {
    out += "class:" + std::to_string(k.bind_kind) + "/" + std::to_string(k.identity) + " ";
  }
  for (const AttributeSelector& a : c.attributes) {
    out += "attr:" + std::to_string(a.bind_kind) + "/" + std::to_string(a.bound_name) + " ";
  }
  for (const PseudoClass& p : c.pseudo_classes) {
    summarize(p.selectors, out);
    for (const RelativeSelector& r : p.relative) {
      for (const RelativePart& part : r.parts) summarize(part.compound, out);
    }
  }
}

void summarize(const std::vector<ComplexSelector>& list, std::string& out) {
  for (const ComplexSelector& c : list) {
    summarize(c.first, out);
    for (const RelativePart& p : c.parts) summarize(p.compound, out);
  }
}

// Bindings are compared as text, so two lists bound alike give equal strings.
std::string summary(const SelectorList& list) {
  std::string out;
  summarize(list.selectors(), out);
  return out;
}

// The first compound of the first selector; at throws if the list is empty.
const CompoundSelector& first_compound(const BoundSelector& b) { return b.list().selectors().at(0).first; }

TEST(Bind, TagNames) {
  Page small("<x-a></x-a><p class=zz></p>");
  std::string many;
  // 65 distinct tag names. In the cases below, t0 still binds to a slot on this page while t64 and
  // the class zz bind to the side map.
  for (int i = 0; i < 65; ++i) many += "<t" + std::to_string(i) + "></t" + std::to_string(i) + ">";
  Page side_map(many + "<p class=zz></p>");
  struct Case {
    const Page* page;
    const char* css;
    TagNameBind kind;
  } cases[] = {
      {&small, "x-a", TagNameBind::kSlot},
      {&small, "X-A", TagNameBind::kSlot},
      {&small, "x-b", TagNameBind::kNoMatch},
      {&small, "zz", TagNameBind::kNoMatch},  // an identity, but no element's name
      {&side_map, "t0", TagNameBind::kSlot},
      {&side_map, "t64", TagNameBind::kSideMap},
      {&side_map, "zz", TagNameBind::kSideMap},
      {&side_map, "t99", TagNameBind::kNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    BoundSelector b = bind(testing::compile(c.css).list(), c.page->view);
    EXPECT_EQ(first_compound(b).tag_name.bind_kind, c.kind);
  }
  // Tag names bind the same whatever their letter case.
  EXPECT_EQ(summary(bind(testing::compile("Foo-Bar").list(), small.view).list()),
            summary(bind(testing::compile("foo-bar").list(), small.view).list()));
}

TEST(Bind, IdsClassesAndAttributeNames) {
  Page page("<p id=main class='a b' data-x=1 title=t></p><x-y></x-y>");
  struct Case {
    const char* css;
    const char* summary;
  } cases[] = {
      {"#Main", "id:2/0 "},
      {"#nothing", "id:2/0 "},
      {".a", "class:1/"},
      {".x", "class:2/0 "},
      {".x-y", "class:1/"},  // a tag name: found, but in no class run
      {"[Data-X]", "attr:2/0 "},
      {"[data-x]", "attr:1/"},
      {"[title]", "attr:1/"},
      {"[text][class]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    std::string s = summary(bind(testing::compile(c.css).list(), page.view).list());
    EXPECT_EQ(s.substr(0, std::string(c.summary).size()), c.summary);
  }
  BoundSelector main = bind(testing::compile("#main").list(), page.view);
  // #main in the page's own case is found, while #Main above is not.
  EXPECT_EQ(first_compound(main).id.bind_kind, kBoundFound);
  // A found attribute name binds to the same code html_attr_from_name gives for it.
  EXPECT_EQ(first_compound(bind(testing::compile("[title]").list(), page.view)).attributes[0].bound_name,
            dom::html_attr_from_name("title"));
}

TEST(Bind, NamesInsideLogicalPseudoClassesAtAnyDepth) {
  Page page("<p class=a></p>");
  // Classes inside :not, :is and :has are bound at every depth, giving .a, .b, .a in order; only
  // .b is absent from the page.
  BoundSelector b = bind(testing::compile("p:not(:is(.a, :has(> .b .a)))").list(), page.view);
  EXPECT_EQ(summary(b.list()), "class:1/0 class:2/0 class:1/0 ");
}

TEST(Bind, RebindingLeavesNothingOfTheFormerDocument) {
  Page a("<x-q id=one class=k></x-q>");
  Page b("<p class=z></p><x-q id=two class=k title=x></x-q>");
  OwnedSelector s = testing::compile("x-q#two.k[title], p:has(.z)");
  SelectorList copy = bind(s.list(), a.view).list();
  // Rebinds the copy already bound to page a, in place, to page b. It must equal a fresh bind to
  // b, and since the binds to a and b differ, nothing from a can remain.
  bind_selector_list(copy.mutable_selectors(), b.view);
  EXPECT_EQ(summary(copy), summary(bind(s.list(), b.view).list()));
  EXPECT_NE(summary(bind(s.list(), a.view).list()), summary(bind(s.list(), b.view).list()));
}

TEST(Bind, TheCompiledListStaysUnbound) {
  Page page("<p class=a></p>");
  OwnedSelector s = testing::compile(".a");
  BoundSelector b = bind(s.list(), page.view);
  // bind works on a copy: the compiled list keeps kAsParsed while the bound one holds kBoundFound.
  EXPECT_EQ(s.list().selectors()[0].first.classes[0].bind_kind, kAsParsed);
  EXPECT_EQ(first_compound(b).classes[0].bind_kind, kBoundFound);
}

}  // namespace
}  // namespace sorvane::css
