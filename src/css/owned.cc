#include "css/owned.h"

#include <memory>

#include "css/selectors.h"

namespace sorvane::css {
namespace {

// Gives memo slots to the levels of every complex selector, to the parts of
// every :has() item, and to every logical pseudo-class whose argument
// searches other nodes. A subject compound (the rightmost of a top-level
// complex selector) is tested once per node, so its own pseudo-classes need
// no per-node memo.
class MemoSlots {
 public:
  void number_list(std::vector<ComplexSelector>& list, bool top_level) {
    for (ComplexSelector& c : list) {
      c.memo_slot = next_;
      next_ += static_cast<uint32_t>(c.parts.size()) + 1;
      CompoundSelector& subject = c.parts.empty() ? c.first : c.parts.back().compound;
      number_compound(c.first, !top_level || &c.first != &subject);
      for (RelativePart& p : c.parts) number_compound(p.compound, !top_level || &p.compound != &subject);
    }
  }

 private:
  void number_compound(CompoundSelector& compound, bool remember) {
    for (PseudoClass& p : compound.pseudo_classes) {
      if (p.kind == PseudoKind::kHas) {
        bool searches = false;
        for (RelativeSelector& r : p.relative) {
          searches = searches || !r.parts.empty();
          r.memo_slot = next_;
          next_ += static_cast<uint32_t>(r.parts.size());
          for (RelativePart& part : r.parts) number_compound(part.compound, true);
        }
        if (remember && searches) p.memo_slot = next_++;
      } else if (p.kind == PseudoKind::kNot || p.kind == PseudoKind::kIs) {
        bool searches = false;
        for (const ComplexSelector& c : p.selectors) searches = searches || !c.parts.empty();
        if (remember && searches) p.memo_slot = next_++;
        number_list(p.selectors, false);
      }
    }
  }

  uint32_t next_ = 0;
};

}  // namespace

Result<OwnedSelector> compile_owned_selector(std::string_view css) {
  auto text = std::make_shared<SelectorText>();
  text->source.assign(css);
  auto parsed = parse_selector(*text);
  if (!parsed.has_value()) return Status(Code::kInvalid, parsed.take_error().display());
  std::vector<ComplexSelector> selectors = parsed.take();
  MemoSlots().number_list(selectors, true);
  return OwnedSelector(SelectorList(std::move(text), std::move(selectors)));
}

}  // namespace sorvane::css
