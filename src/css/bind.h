// Binding resolves a list's tag, id, class and attribute names once against
// one document's name tables, so that matching compares 16-bit ids.
#pragma once

#include "css/model.h"
#include "dom/dom_view.h"

namespace sorvane::css {

// A copy of a selector list bound to one document; valid for that document only.
class BoundSelector {
 public:
  const SelectorList& list() const { return list_; }

 private:
  friend BoundSelector bind(const SelectorList& list, const dom::DomView& view);
  explicit BoundSelector(SelectorList list) : list_(std::move(list)) {}
  SelectorList list_;
};

BoundSelector bind(const SelectorList& list, const dom::DomView& view);

// Binds `list` in place, overwriting whatever an earlier binding wrote.
void bind_selector_list(std::vector<ComplexSelector>& list, const dom::DomView& view);
void bind_compound_selector(CompoundSelector& compound, const dom::DomView& view);

}  // namespace sorvane::css
