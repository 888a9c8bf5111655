/*
 * Walks a selector list and writes into each tag, id, class and attribute selector what its name
 * resolves to in one document's name tables, descending into pseudo-class argument lists and the
 * parts of relative selectors. bind copies the caller's list, binds the copy in place and wraps it
 * in a BoundSelector. A name the document lacks is marked as absent or no-match rather than
 * reported as an error.
 */
#include "css/bind.h"

#include <algorithm>
#include <string>

#include "common/ascii.h"

namespace sorvane::css {
namespace {

void bind_tag_name(TagNameSelector& t, const dom::DomView& view) {
  // Lowercases only when an ASCII capital occurs, so the common lowercase name costs no
  // allocation.
  std::string_view name = t.name;
  std::string lowered;
  if (std::any_of(name.begin(), name.end(), is_ascii_upper)) {
    lowered.assign(name);
    for (char& c : lowered) c = to_ascii_lower(c);
    name = lowered;
  }
  dom::SymbolTableView::Found found = view.identities.find(name);
  if (!found.found) {
    t.bind_kind = TagNameBind::kNoMatch;
    return;
  }
  t.identity = found.id;
  // A tag among the extension tags gets a slot code: found at index 2, the code is kExtSlotBase +
  // 2. Any other known tag is matched through the side map, or can match nothing when that map is
  // empty.
  std::span<const uint16_t> table = view.ext_tags.table;
  auto slot = std::find(table.begin(), table.end(), found.id);
  if (slot != table.end()) {
    t.bind_kind = TagNameBind::kSlot;
    t.slot_code = static_cast<uint8_t>(dom::kExtSlotBase + (slot - table.begin()));
  } else {
    t.bind_kind = view.ext_tags.side_map.empty() ? TagNameBind::kNoMatch : TagNameBind::kSideMap;
  }
}

void bind_id(IdSelector& id, const dom::DomView& view) {
  dom::SymbolTableView::Found value = view.attr_values.find(id.name);
  std::optional<uint16_t> entry;
  // The id value must be a known attribute value and then an entry under attr::kId; entry stays 0
  // when either lookup fails.
  if (value.found) entry = view.attrs().find(dom::attr::kId, value.id);
  id.bind_kind = entry ? kBoundFound : kBoundAbsent;
  id.entry = entry.value_or(0);
}

void bind_class(ClassSelector& c, const dom::DomView& view) {
  dom::SymbolTableView::Found found = view.identities.find(c.name);
  c.bind_kind = found.found ? kBoundFound : kBoundAbsent;
  c.identity = found.found ? found.id : 0;
}

void bind_attribute(AttributeSelector& a, const dom::DomView& view) {
  switch (a.name_kind) {
    case NameKind::kText:
      a.bind_kind = kAsParsed;
      a.bound_name = 0;
      return;
    case NameKind::kKnown:
      a.bind_kind = kBoundFound;
      a.bound_name = a.attr;
      return;
    case NameKind::kOther: {
      dom::SymbolTableView::Found found = view.identities.find(a.name);
      a.bind_kind = found.found ? kBoundFound : kBoundAbsent;
      // Attribute names known only by identity are offset by kAttrNameIdentityBase; kKnown names
      // keep their own attr code.
      a.bound_name = found.found ? static_cast<uint16_t>(found.id + dom::kAttrNameIdentityBase) : 0;
      return;
    }
  }
}

}  // namespace

void bind_compound_selector(CompoundSelector& compound, const dom::DomView& view) {
  if (compound.tag_name.present()) bind_tag_name(compound.tag_name, view);
  if (compound.id.present()) bind_id(compound.id, view);
  for (ClassSelector& c : compound.classes) bind_class(c, view);
  for (AttributeSelector& a : compound.attributes) bind_attribute(a, view);
  for (PseudoClass& p : compound.pseudo_classes) {
    bind_selector_list(p.selectors, view);
    for (RelativeSelector& r : p.relative) {
      for (RelativePart& part : r.parts) bind_compound_selector(part.compound, view);
    }
  }
}

void bind_selector_list(std::vector<ComplexSelector>& list, const dom::DomView& view) {
  for (ComplexSelector& c : list) {
    bind_compound_selector(c.first, view);
    for (RelativePart& p : c.parts) bind_compound_selector(p.compound, view);
  }
}

BoundSelector bind(const SelectorList& list, const dom::DomView& view) {
  // The caller's list stays unbound, so the same list can be bound against other documents.
  SelectorList copy = list;
  bind_selector_list(copy.mutable_selectors(), view);
  return BoundSelector(std::move(copy));
}

}  // namespace sorvane::css
