// The rules of the selector grammar, one function each, over one ParseState.
#pragma once

#include <string_view>
#include <variant>
#include <vector>

#include "css/patterns.h"

namespace sorvane::css {

// The rules that nest (through :not(), :is() and :has()) build into an
// object of their caller's instead of returning one, so that each level of
// nesting keeps only references on the stack. A value means "built".
using Built = Parsed<std::monostate>;

Built parse_selector_list(ParseState& st, std::vector<ComplexSelector>& out);
Built parse_complex_selector(ParseState& st, ComplexSelector& out);
Built parse_relative_selector(ParseState& st, RelativePart& out);
Built parse_compound_selector(ParseState& st, CompoundSelector& out);
Built parse_relative_selector_list(ParseState& st, std::vector<RelativeSelector>& out);
Built parse_complex_relative_selector(ParseState& st, RelativeSelector& out);
Built parse_pseudo_class(ParseState& st, PseudoClass& out);

// A type selector: a known tag id, or a name the tag table lacks.
struct TagSelector {
  HtmlTag tag = dom::tag::kUnknown;
  TagNameSelector name;
};
Parsed<TagSelector> parse_tag_selector(ParseState& st);
Parsed<IdSelector> parse_id_selector(ParseState& st);
Parsed<ClassSelector> parse_class_selector(ParseState& st);
Parsed<AttributeSelector> parse_attribute_selector(ParseState& st);

// The whole text as a selector list; "No selector found" for an empty text.
// The list's names and values view `text`.
Parsed<std::vector<ComplexSelector>> parse_selector(SelectorText& text);

}  // namespace sorvane::css
