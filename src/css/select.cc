/*
 * Runs a compiled selector list over the nodes below a start node and turns the matches into ids,
 * counts, attribute values, text or HTML. Each SelectIter binds its own copy of the list to the
 * document. It then walks the start node's subtree range in document order and tests each node
 * with list_matches, against a MatchContext that lives as long as the iterator. Every query here
 * drains one iterator from front to back. The collectors take an iterator the caller made, so the
 * iterator and its work() stay with the caller. selector_reads_text walks the parsed list without
 * matching anything.
 */
#include "css/select.h"

#include "common/ascii.h"
#include "css/match.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "dom/html_writer.h"

namespace sorvane::css {
namespace {

// Comments are offered as candidates along with elements and DOCTYPEs; the range starts below
// `start`, so `start` itself is never yielded.
dom::NodeRange range_below(const dom::NodeStoreView& nodes, dom::NodeId start) {
  dom::NodeRange range = dom::subtree_range(nodes, start);
  range.keep_comments = true;  // only text nodes are never offered
  return range;
}

bool is_class_name(std::string_view name) { return equals_ascii_folded(name, "class"); }

// Declared ahead because the two functions recurse into each other through the selector arguments
// of pseudo-classes.
bool compound_reads_text(const CompoundSelector& c);

// True as soon as any compound of any complex selector reads text, whether its first compound or a
// combinator-led part; an empty list reads none.
bool complexes_read_text(const std::vector<ComplexSelector>& list) {
  for (const ComplexSelector& c : list) {
    if (compound_reads_text(c.first)) return true;
    for (const RelativePart& part : c.parts) {
      if (compound_reads_text(part.compound)) return true;
    }
  }
  return false;
}

// A compound reads text through its own text predicate or through any nested list or relative
// selector of its pseudo-classes, so a :has() whose part carries a text predicate counts however
// deep it sits.
bool compound_reads_text(const CompoundSelector& c) {
  if (c.text_predicate) return true;
  for (const PseudoClass& p : c.pseudo_classes) {
    if (complexes_read_text(p.selectors)) return true;
    for (const RelativeSelector& r : p.relative) {
      for (const RelativePart& part : r.parts) {
        if (compound_reads_text(part.compound)) return true;
      }
    }
  }
  return false;
}

}  // namespace

// Members initialize in declaration order (bound_, range_, ctx_), so the binding exists before
// matching begins; ctx_ keeps the view that both the matcher and next() read.
SelectIter::SelectIter(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start)
    : bound_(bind(compiled, view)), range_(range_below(view.nodes, start)), ctx_(view) {}

dom::NodeId SelectIter::next() {
  const std::vector<ComplexSelector>& list = bound_.list().selectors();
  // range_ advances on every step, so each call resumes after the node last returned, and a node
  // once yielded or rejected is not offered again.
  for (dom::NodeId n = range_.next_node(ctx_.view.nodes); n != dom::kNoNode; n = range_.next_node(ctx_.view.nodes)) {
    // A node matches when any complex selector in the list matches it; ancestors and siblings
    // outside the range still take part.
    if (list_matches(list, ctx_, n)) return n;
  }
  return dom::kNoNode;
}

dom::NodeId select_first(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start) {
  // A fresh iterator per call; matching stops at the first hit, so later nodes are never tested.
  return SelectIter(compiled, view, start).next();
}

std::vector<dom::NodeId> select_all(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start) {
  std::vector<dom::NodeId> out;
  SelectIter it(compiled, view, start);
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) out.push_back(n);
  return out;
}

uint64_t count_matches(const SelectorList& compiled, const dom::DomView& view, dom::NodeId start,
                       std::optional<std::string_view> attr) {
  SelectIter it(compiled, view, start);
  std::optional<dom::AttrName> name;
  // The name is case-folded, so "CLASS" takes the class-name path; any other name is resolved to
  // an AttrName once, before the loop.
  bool classes = attr && is_class_name(*attr);
  if (attr && !classes) name = dom::AttrName::from_name(*attr);
  uint64_t count = 0;
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) {
    // Without attr, name stays empty and every match counts; otherwise each match is tested only
    // on the chosen path.
    if (classes ? dom::has_class_names(view, n) : !name || dom::element_has_attr(view, n, *name)) ++count;
  }
  return count;
}

std::vector<std::optional<std::string>> collect_select_attr(SelectIter& it, std::string_view name,
                                                            bool skip_missing) {
  std::vector<std::optional<std::string>> out;
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) {
    std::optional<std::string> value = dom::element_get_attr(it.view(), n, name);
    // With skip_missing false there is one entry per match, in document order, so the result lines
    // up with select_all over the same arguments.
    if (value || !skip_missing) out.push_back(std::move(value));
  }
  return out;
}

std::vector<std::string> collect_select_text(SelectIter& it) {
  std::vector<std::string> out;
  // One string per match; afterwards the iterator is drained and yields nothing more.
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) out.push_back(dom::element_text(it.view(), n));
  return out;
}

std::vector<std::string> collect_select_html(SelectIter& it, bool pretty) {
  std::vector<std::string> out;
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) out.push_back(dom::to_html(it.view(), pretty, n));
  return out;
}

// Decided from the parsed list alone, before any document is bound.
bool selector_reads_text(const SelectorList& list) { return complexes_read_text(list.selectors()); }

}  // namespace sorvane::css
