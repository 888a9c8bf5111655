// One compound selector against one node. The cheap tests run first and the
// first that fails decides.
#include <string>

#include "common/ascii.h"
#include "common/invariant.h"
#include "css/match.h"
#include "dom/element_attrs.h"
#include "unicode/unicode.h"

namespace sorvane::css {
namespace {

using dom::NodeId;

// Known attributes whose values compare case-sensitively without a flag.
bool case_sensitive_by_default(HtmlAttr a) {
  // The range test takes every HtmlAttr value from kAriaExpanded through kAriaPressed, so it
  // depends on how that enum is ordered; id and role are the only others.
  return (a >= dom::attr::kAriaExpanded && a <= dom::attr::kAriaPressed) || a == dom::attr::kId ||
         a == dom::attr::kRole;
}

// Compares under a lower-casing rule, with lower-cased copies of both sides.
bool operator_matches(MatchContext& ctx, AttrOperator op, std::string_view expected, std::string_view actual,
                      bool lower) {
  // Without lowering, both sides are compared as bytes. The lowered copies go into the context's
  // reusable buffers, which class_pattern_matches also writes, so each call overwrites what the
  // last one left.
  if (!lower) return attr_operator_matches(op, expected, actual);
  unicode::to_lower_full(expected, ctx.lowered_expected);
  unicode::to_lower_full(actual, ctx.lowered_actual);
  return attr_operator_matches(op, ctx.lowered_expected, ctx.lowered_actual);
}

const dom::AttrEntry& entry_at(const dom::DomView& v, uint16_t id) {
  // An entry id past the table is reported through invariant_failed instead of being read.
  if (id >= v.attr_entries.size()) invariant_failed("attribute entry " + std::to_string(id) + " does not exist");
  return v.attr_entries[id];
}

bool tag_name_matches(const TagNameSelector& t, const dom::DomView& v, NodeId n) {
  uint8_t raw = v.nodes.raw_kind(n);
  switch (t.bind_kind) {
    // kSlot compares the node's kind byte directly. kSideMap needs the side-map kind and then the
    // name's identity id. kAsParsed takes only extended kinds, reads their name text and compares
    // it with ASCII case folded. kNoMatch reaches the default and fails.
    case TagNameBind::kSlot: return raw == t.slot_code;
    case TagNameBind::kSideMap: return raw == dom::kExtSideMapKind && v.ext_tags.name_id(n, raw) == t.identity;
    case TagNameBind::kAsParsed:
      return raw >= dom::kExtSlotBase &&
             equals_ascii_folded(v.identities.heap.get(v.ext_tags.name_id(n, raw)), t.name);
    default: return false;
  }
}

bool id_matches(const IdSelector& id, const dom::DomView& v, NodeId n) {
  std::span<const uint16_t> run = dom::read_run(v.attr_runs, v.nodes.node_attr_run(n));
  // The bound form looks for the attribute entry recorded at binding in the node's run; the
  // as-parsed form compares the value of a known id attribute byte for byte.
  if (id.bind_kind == kBoundFound) {
    for (uint16_t e : run) {
      if (e == id.entry) return true;
    }
    return false;
  }
  if (id.bind_kind != kAsParsed) return false;
  bool found = false;
  dom::for_each_attribute(v, n, [&](const dom::Attribute& a) {
    found = a.known && a.id == dom::attr::kId && a.value == id.name;
    // Returning false stops the walk at the first matching id; found is reassigned for each
    // attribute, so it ends as the result for the attribute where the walk stopped.
    return !found;
  });
  return found;
}

// Concatenated text of every text node below n, script and style included.
bool text_predicate_matches(const AttributeSelector& p, MatchContext& ctx, NodeId n) {
  const dom::DomView& v = ctx.view;
  ctx.text.clear();
  dom::NodeRange range = ctx.subtree_ends.descendants(v.nodes, n, ctx.work);
  // keep_text makes the descendant walk yield text nodes, which the loop then appends in document
  // order.
  range.keep_text = true;
  for (NodeId d = range.next_node(v.nodes); d != dom::kNoNode; d = range.next_node(v.nodes)) {
    if (v.nodes.raw_kind(d) == dom::tag::kText) ctx.text.append(*dom::node_text(v, d));
  }
  // With no value, the predicate holds when the subtree has any text at all.
  if (!p.value) return !ctx.text.empty();
  // Only an explicit insensitive flag lowers here; the default mode compares bytes.
  return operator_matches(ctx, p.op, *p.value, ctx.text, p.case_mode == CaseMode::kInsensitive);
}

// Whether the entry's name is the one the selector names.
bool names_entry(const AttributeSelector& a, const dom::DomView& v, uint16_t entry_id) {
  const dom::AttrEntry& e = entry_at(v, entry_id);
  // A bound selector compares the entry's stored name encoding. Otherwise a known name matches by
  // HtmlAttr id and any other name by its exact text; the kText kind matches no entry here.
  if (a.bind_kind == kBoundFound) return e.name == a.bound_name;
  dom::AttrStoreView::Attr attr = v.attrs().get(entry_id, v.identities.heap);
  if (a.name_kind == NameKind::kKnown) return attr.known && attr.known_id == a.attr;
  return a.name_kind == NameKind::kOther && !attr.known && attr.name == a.name;
}

bool attribute_matches(const AttributeSelector& a, MatchContext& ctx, std::span<const uint16_t> run) {
  // Binding found no such name in this document, so the run is not scanned.
  if (a.bind_kind == kBoundAbsent) return false;
  const dom::DomView& v = ctx.view;
  // Lowering applies with the insensitive flag, or in default mode for a known attribute outside
  // case_sensitive_by_default. An unknown name in default mode stays case-sensitive, and so do id
  // and role.
  bool lower = a.case_mode == CaseMode::kInsensitive ||
               (a.case_mode == CaseMode::kDefault && a.name_kind == NameKind::kKnown &&
                !case_sensitive_by_default(a.attr));
  for (uint16_t entry_id : run) {
    if (!names_entry(a, v, entry_id)) continue;
    // A presence test holds at the first entry that bears the name.
    if (!a.value) return true;
    std::string_view value = v.attr_values.heap.get(entry_at(v, entry_id).value);
    // A failing value does not end the scan: any later entry with the same name may still match.
    if (operator_matches(ctx, a.op, *a.value, value, lower)) return true;
  }
  return false;
}

bool classes_match(const std::vector<ClassSelector>& classes, const dom::DomView& v, NodeId n) {
  uint16_t start = v.nodes.node_class_run(n);
  // Every class selector must be found, so a node without classes fails.
  if (start == dom::kNoRun) return false;
  std::span<const uint16_t> run = dom::read_run(v.class_runs, start);
  for (const ClassSelector& c : classes) {
    bool found = false;
    for (uint16_t id : run) {
      // A bound selector compares identity ids; an as-parsed one compares the class text byte for
      // byte; any other bind kind never finds.
      found = c.bind_kind == kBoundFound ? id == c.identity
                                         : c.bind_kind == kAsParsed && v.identities.heap.get(id) == c.name;
      if (found) break;
    }
    if (!found) return false;
  }
  return true;
}

// A pattern on `class` holds for one class name.
bool class_pattern_matches(const AttributeSelector& p, MatchContext& ctx, std::string_view name) {
  // With no value, any one class name satisfies the pattern.
  if (!p.value) return true;
  bool lower = p.case_mode == CaseMode::kInsensitive;
  if (p.op != AttrOperator::kWord) return operator_matches(ctx, p.op, *p.value, name, lower);
  // For "~=", the value is searched for inside a single class name: value "btn" is found at 0 in
  // "btn-primary", so that name matches.
  if (!lower) return name.find(*p.value) != std::string_view::npos;
  unicode::to_lower_full(*p.value, ctx.lowered_expected);
  unicode::to_lower_full(name, ctx.lowered_actual);
  return ctx.lowered_actual.find(ctx.lowered_expected) != std::string::npos;
}

bool class_patterns_match(const std::vector<AttributeSelector>& patterns, MatchContext& ctx, NodeId n) {
  // Without a class run, every pattern fails, presence tests included.
  if (ctx.view.nodes.node_class_run(n) == dom::kNoRun) return false;
  for (const AttributeSelector& p : patterns) {
    bool found = false;
    dom::for_each_class_name(ctx.view, n, [&](std::string_view name) {
      // The walk cannot be stopped early, so this guard skips further comparisons once a name has
      // matched.
      if (!found) found = class_pattern_matches(p, ctx, name);
    });
    // Every pattern must hold for some class name, but different patterns may be satisfied by
    // different names.
    if (!found) return false;
  }
  return true;
}

}  // namespace

bool compound_matches(const CompoundSelector& c, MatchContext& ctx, NodeId n) {
  const dom::DomView& v = ctx.view;
  // Each call counts as one unit of work, whether or not the compound matches.
  ++ctx.work;
  // kUnknown accepts any tag.
  if (c.tag != dom::tag::kUnknown && v.nodes.node_kind(n) != c.tag) return false;
  if (c.tag_name.present() && !tag_name_matches(c.tag_name, v, n)) return false;
  if (c.id.present() && !id_matches(c.id, v, n)) return false;
  // The text predicate walks the whole subtree, and pseudo-classes may search other nodes, so both
  // run only after the cheaper tag and id tests have passed.
  if (c.text_predicate && !text_predicate_matches(*c.text_predicate, ctx, n)) return false;
  for (const PseudoClass& p : c.pseudo_classes) {
    if (!pseudo_class_matches(p, ctx, n)) return false;
  }
  if (!c.attributes.empty()) {
    uint16_t start = v.nodes.node_attr_run(n);
    // With attribute selectors present, a node that has no attribute run fails at once.
    if (start == dom::kNoRun) return false;
    std::span<const uint16_t> run = dom::read_run(v.attr_runs, start);
    for (const AttributeSelector& a : c.attributes) {
      if (!attribute_matches(a, ctx, run)) return false;
    }
  }
  if (!c.classes.empty() && !classes_match(c.classes, v, n)) return false;
  if (!c.class_patterns.empty() && !class_patterns_match(c.class_patterns, ctx, n)) return false;
  return true;
}

}  // namespace sorvane::css
