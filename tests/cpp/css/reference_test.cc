// The matcher's searches skip work (early exits, memoised partial results,
// pruned subtrees). Here a plain backtracking search, written straight from
// the matching rules, decides random selectors over random pages, and the
// matcher must agree on every node.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>

#include "css/match.h"
#include "css/select.h"
#include "css_test_support.h"
#include "dom/element_attrs.h"

namespace sorvane::css {
namespace {

using dom::NodeId;
using dom::kNoNode;

// ---- the plain search, over a subset of the grammar ----

class Reference {
 public:
  // Holds a reference to the view, which must outlive this object.
  explicit Reference(const dom::DomView& v) : v_(v) {}

  // A node matches the list if any one complex selector matches. Each search starts at the
  // rightmost compound, with kNone, so the only candidate at that level is the node itself.
  bool list(const std::vector<ComplexSelector>& list, NodeId n) {
    for (const ComplexSelector& c : list) {
      if (level(c, static_cast<uint32_t>(c.parts.size()), n, Combinator::kNone)) return true;
    }
    return false;
  }

 private:
  // Text and comment nodes are the only non-elements. DOCTYPE, for example, counts as an element
  // here.
  bool element(NodeId n) const { return !v_.nodes.is_text_or_comment(n); }

  NodeId parent(NodeId n) const { return v_.nodes.node_parent(n); }
  // Text and comment siblings are skipped, so sibling combinators and positions see element
  // siblings only.
  NodeId prev(NodeId n) const {
    for (n = v_.nodes.node_prev_sibling(n); n != kNoNode && !element(n); n = v_.nodes.node_prev_sibling(n)) {
    }
    return n;
  }
  NodeId next(NodeId n) const {
    for (n = v_.nodes.node_next_sibling(n); n != kNoNode && !element(n); n = v_.nodes.node_next_sibling(n)) {
    }
    return n;
  }
  // Returns the first element child, or kNoNode when there is none. :empty depends on this, so a
  // node holding only text counts as empty.
  NodeId first_child(NodeId n) const {
    NodeId c = v_.nodes.node_first_child(n);
    return c == kNoNode || element(c) ? c : next(c);
  }

  // Candidates of one step, in the order the rules give them.
  std::vector<NodeId> leftwards(NodeId x, Combinator c) const {
    std::vector<NodeId> out;
    // Candidates come nearest first. A descendant step lists all ancestors up to the root, and a
    // subsequent-sibling step lists every earlier element sibling.
    switch (c) {
      case Combinator::kNone: out.push_back(x); break;
      case Combinator::kChild:
        if (parent(x) != kNoNode) out.push_back(parent(x));
        break;
      case Combinator::kDescendant:
        for (NodeId a = parent(x); a != kNoNode; a = parent(a)) out.push_back(a);
        break;
      case Combinator::kSubsequentSibling:
        for (NodeId s = prev(x); s != kNoNode; s = prev(s)) out.push_back(s);
        break;
      case Combinator::kNextSibling:
        if (prev(x) != kNoNode) out.push_back(prev(x));
        break;
    }
    return out;
  }

  // Returns the nodes a :has step can reach from the anchor, never the anchor itself. The
  // descendant case walks ids from a+1 up to following_node(a), which relies on a subtree
  // occupying that contiguous run of ids.
  std::vector<NodeId> rightwards(NodeId a, Combinator c) const {
    std::vector<NodeId> out;
    switch (c) {
      case Combinator::kChild:
        for (NodeId s = first_child(a); s != kNoNode; s = next(s)) out.push_back(s);
        break;
      case Combinator::kSubsequentSibling:
        for (NodeId s = next(a); s != kNoNode; s = next(s)) out.push_back(s);
        break;
      case Combinator::kNextSibling:
        if (next(a) != kNoNode) out.push_back(next(a));
        break;
      default:
        for (NodeId d = a + 1; d < v_.nodes.following_node(a); ++d) {
          if (element(d)) out.push_back(d);
        }
        break;
    }
    return out;
  }

  // Backtracking search from right to left. It tries each candidate for the compound at index
  // `remaining`, where 0 is `first`, then recurses with the combinator stored on that part. For "a
  // > b" at node x, remaining is 1: x must match b, and then, with kChild, x's parent must match
  // a.
  bool level(const ComplexSelector& c, uint32_t remaining, NodeId x, Combinator relation) {
    const CompoundSelector& compound = remaining == 0 ? c.first : c.parts[remaining - 1].compound;
    for (NodeId y : leftwards(x, relation)) {
      if (!matches(compound, y)) continue;
      if (remaining == 0 || level(c, remaining - 1, y, c.parts[remaining - 1].combinator)) return true;
    }
    return false;
  }

  // Matches parts k onward, going rightwards from the anchor. When k reaches the end it returns
  // true, so a relative selector with no parts holds for every anchor.
  bool relative(const std::vector<RelativePart>& parts, size_t k, NodeId anchor) {
    if (k == parts.size()) return true;
    for (NodeId y : rightwards(anchor, parts[k].combinator)) {
      if (matches(parts[k].compound, y) && relative(parts, k + 1, y)) return true;
    }
    return false;
  }

  // 1 + the siblings before n (after n when `from_end`), of n's type only when `same_type`.
  uint64_t position(NodeId n, bool from_end, bool same_type) const {
    uint64_t p = 1;
    for (NodeId s = from_end ? next(n) : prev(n); s != kNoNode; s = from_end ? next(s) : prev(s)) {
      if (!same_type || (element(n) && v_.nodes.node_kind(s) == v_.nodes.node_kind(n))) ++p;
    }
    return p;
  }

  // The default branch fails the test, because Generator never emits other pseudo-class kinds.
  bool pseudo(const PseudoClass& p, NodeId n) {
    switch (p.kind) {
      case PseudoKind::kRoot: return n == 0;
      case PseudoKind::kEmpty: return first_child(n) == kNoNode;
      case PseudoKind::kFirstChild: return prev(n) == kNoNode;
      case PseudoKind::kLastChild: return next(n) == kNoNode;
      case PseudoKind::kOnlyChild: return prev(n) == kNoNode && next(n) == kNoNode;
      case PseudoKind::kNthChild: return ordinal_matches(p.nth, position(n, false, false));
      case PseudoKind::kNthLastChild: return ordinal_matches(p.nth, position(n, true, false));
      case PseudoKind::kNthOfType: return ordinal_matches(p.nth, position(n, false, true));
      case PseudoKind::kNthLastOfType: return ordinal_matches(p.nth, position(n, true, true));
      case PseudoKind::kFirstOfType: return position(n, false, true) == 1;
      case PseudoKind::kLastOfType: return position(n, true, true) == 1;
      case PseudoKind::kOnlyOfType: return position(n, false, true) == 1 && position(n, true, true) == 1;
      case PseudoKind::kNot: return !list(p.selectors, n);
      case PseudoKind::kIs: return list(p.selectors, n);
      case PseudoKind::kHas:
        for (const RelativeSelector& r : p.relative) {
          if (relative(r.parts, 0, n)) return true;
        }
        return false;
      default: ADD_FAILURE() << "not generated"; return false;
    }
  }

  // kUnknown is read as "no type selector". The generator only writes the known tags div, p, span
  // and a, so no named type is lost. Every class in the compound must appear among the node's
  // class names, so class='x y' satisfies both .x and .y.
  bool matches(const CompoundSelector& c, NodeId n) {
    if (c.tag != dom::tag::kUnknown && v_.nodes.node_kind(n) != c.tag) return false;
    for (const PseudoClass& p : c.pseudo_classes) {
      if (!pseudo(p, n)) return false;
    }
    for (const ClassSelector& k : c.classes) {
      bool found = false;
      dom::for_each_class_name(v_, n, [&](std::string_view name) { found = found || name == k.name; });
      if (!found) return false;
    }
    return true;
  }

  // Not owned; see the constructor.
  const dom::DomView& v_;
};

// ---- random pages and selectors ----

class Generator {
 public:
  // A fixed seed makes every run build the same pages and selectors.
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // The budget caps the total number of nodes in one page at 80, shared across all levels of
  // nesting.
  std::string page() {
    std::string html;
    int budget = 80;
    children(html, 0, budget);
    return html;
  }

  // One complex selector, plus a second one after ", " one time in four.
  std::string selector_list(int depth) {
    std::string s = complex(depth);
    if (pick(4) == 0) s += ", " + complex(depth);
    return s;
  }

 private:
  // Returns a value in [0, n).
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // The top level gets 1 to 3 children and deeper levels 0 to 4. One child in eight is text and
  // one in eight is a comment. Elements get a class attribute half the time, and nesting stops at
  // depth 5.
  void children(std::string& html, int depth, int& budget) {
    int count = depth == 0 ? 1 + pick(3) : pick(5);
    for (int i = 0; i < count && budget > 0; ++i) {
      --budget;
      switch (pick(8)) {
        case 0: html += "t"; continue;
        case 1: html += "<!--c-->"; continue;
        default: break;
      }
      const char* tag = kTags[pick(4)];
      html += std::string("<") + tag;
      if (pick(2) == 0) html += " class='" + std::string(kClasses[pick(3)]) + "'";
      html += ">";
      if (depth < 5) children(html, depth + 1, budget);
      html += std::string("</") + tag + ">";
    }
  }

  // A compound that would be empty always receives a pseudo-class, so the text is never empty.
  // Only when depth > 0 can :not, :is or :has (cases 5 to 7) be chosen. They recurse with depth -
  // 1, so generation ends. Selectors use only the classes x and y, while pages may also carry "x
  // y".
  std::string compound(int depth) {
    std::string s;
    if (pick(2) != 0) s += kTags[pick(4)];
    if (pick(5) == 0) s += std::string(".") + kClasses[pick(2)];
    if (pick(3) == 0 || s.empty()) {
      switch (depth > 0 ? pick(8) : pick(4)) {
        case 0: s += ":first-child"; break;
        case 1: s += ":last-child"; break;
        case 2: s += ":empty"; break;
        case 3: s += kStructural[pick(11)]; break;
        case 4: s += ":root"; break;
        case 5: s += ":not(" + selector_list(depth - 1) + ")"; break;
        case 6: s += ":is(" + selector_list(depth - 1) + ")"; break;
        default: s += ":has(" + relative(depth - 1) + ")"; break;
      }
    }
    return s;
  }

  std::string combinator() { return kCombinators[pick(4)]; }

  std::string complex(int depth) {
    std::string s = compound(depth);
    for (int parts = pick(3); parts > 0; --parts) s += combinator() + compound(depth);
    return s;
  }

  std::string relative(int depth) {
    // Half the time a relative selector begins with a combinator. substr(1) drops the leading
    // space, so " > " becomes "> " and " " becomes "", which leaves the descendant combinator
    // implicit.
    std::string s = pick(2) == 0 ? "" : combinator().substr(1);
    s += compound(depth);
    for (int parts = pick(3); parts > 0; --parts) s += combinator() + compound(depth);
    return s;
  }

  static constexpr const char* kTags[] = {"div", "p", "span", "a"};
  static constexpr const char* kClasses[] = {"x", "y", "x y"};
  static constexpr const char* kCombinators[] = {" ", " > ", " ~ ", " + "};
  // Eleven entries, to match pick(11).
  static constexpr const char* kStructural[] = {
      ":nth-child(2n+1)",      ":nth-child(2)",  ":nth-last-child(2n+1)", ":nth-last-child(-n+2)",
      ":nth-of-type(2n+1)",    ":nth-of-type(2)", ":nth-last-of-type(odd)", ":first-of-type",
      ":last-of-type",         ":only-of-type",  ":only-child"};
  std::mt19937 rng_;
};

// 400 pages with 12 selectors each. Every node except node 0 and text nodes is decided by the
// plain search and by matches. Expected ids are gathered in increasing order, so select_all must
// also return document order for its described result to be equal.
TEST(MatchReference, RandomSelectorsAgreeWithAPlainSearch) {
  Generator gen(20240611);
  int checked = 0;
  int with_matches = 0;
  for (int round = 0; round < 400; ++round) {
    std::string html = gen.page();
    testing::Page page(html);
    Reference reference(page.view);
    for (int i = 0; i < 12; ++i) {
      std::string css = gen.selector_list(2);
      SCOPED_TRACE(html + "  /  " + css);
      OwnedSelector s = testing::compile(css);
      std::vector<NodeId> selected = select_all(s.list(), page.view, 0);
      std::vector<NodeId> expected;
      for (NodeId n = 1; n < page.view.nodes.node_count(); ++n) {
        if (page.view.nodes.raw_kind(n) == dom::tag::kText) continue;
        bool want = reference.list(s.list().selectors(), n);
        if (want) expected.push_back(n);
        ASSERT_EQ(matches(s.list(), page.view, n), want) << "node " << n;
      }
      ASSERT_EQ(page.describe(selected), page.describe(expected));
      ++checked;
      if (!expected.empty()) ++with_matches;
    }
  }
  // Every round must run to the end, because an ASSERT failure returns early.
  EXPECT_EQ(checked, 400 * 12);
  // The random selectors must select something often enough to mean anything.
  EXPECT_GT(with_matches, checked / 4);
  // Reports how many selectors matched, for tuning the generator's odds.
  std::cout << with_matches << " of " << checked << " selectors matched\n";
}

}  // namespace
}  // namespace sorvane::css
