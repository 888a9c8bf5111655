// Attribute and class queries on one element, through a DomView.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dom/dom_view.h"
#include "dom/names/names.h"

namespace sorvane::dom {

// An attribute name as a caller gives it: a known HtmlAttr id, or the text
// of a name the table lacks (matched ASCII case-insensitively).
struct AttrName {
  bool known;
  HtmlAttr id;
  std::string_view text;

  static AttrName from_name(std::string_view name);
};

// One attribute of a run, resolved.
struct Attribute {
  bool known;
  HtmlAttr id;            // when known
  std::string_view name;  // table name or identity string
  std::string_view value;
};

// Calls fn(const Attribute&) for each attribute of n in run order; fn returns
// false to stop early. The class attribute is not among them (see below).
template <class Fn>
void for_each_attribute(const DomView& v, NodeId n, Fn fn);

// The element's class names in run order. A class run whose one name is
// empty (class="") stands for no class names: only the HTML writer, which
// reads the raw run, writes it back.
template <class Fn>
void for_each_class_name(const DomView& v, NodeId n, Fn fn);
bool has_class_names(const DomView& v, NodeId n);

// Value of the first entry matching `name`; nothing when none does.
std::optional<std::string_view> element_attr_value(const DomView& v, NodeId n, AttrName name);
bool element_has_attr(const DomView& v, NodeId n, AttrName name);
// Value of the first id entry.
std::optional<std::string_view> element_id_value(const DomView& v, NodeId n);
// The named attribute's value; for "class" (any case) the class names joined
// by single spaces, or nothing when there are none.
std::optional<std::string> element_get_attr(const DomView& v, NodeId n, std::string_view name);

}  // namespace sorvane::dom

#include "dom/element_attrs_inl.h"
