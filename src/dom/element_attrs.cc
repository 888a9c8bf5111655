/*
 * Answers attribute queries on one element by scanning its attribute run with for_each_attribute.
 * Names are compared by HtmlAttr id when known and by ASCII case-folded text otherwise. The class
 * attribute lives in its own run, so element_get_attr handles the name "class" through
 * for_each_class_name instead.
 */
#include "dom/element_attrs.h"

#include "common/ascii.h"

namespace sorvane::dom {
namespace {

bool name_matches(const Attribute& a, const AttrName& wanted) {
  // A known wanted name never matches an identity-named attribute, and an unknown one never
  // matches a known attribute.
  if (wanted.known) return a.known && a.id == wanted.id;
  return !a.known && equals_ascii_folded(a.name, wanted.text);
}

}  // namespace

AttrName AttrName::from_name(std::string_view name) {
  HtmlAttr id = html_attr_from_name(name);
  // A name the attribute table knows is reduced to its id and its text dropped; only unknown names
  // keep text for the folded comparison.
  if (id != attr::kUnknown) return AttrName{true, id, {}};
  return AttrName{false, attr::kUnknown, name};
}

bool has_class_names(const DomView& v, NodeId n) {
  bool any = false;
  for_each_class_name(v, n, [&](std::string_view) { any = true; });
  return any;
}

std::optional<std::string_view> element_attr_value(const DomView& v, NodeId n, AttrName name) {
  std::optional<std::string_view> found;
  for_each_attribute(v, n, [&](const Attribute& a) {
    // Returning false stops the scan at the first match, so a repeated name yields the earlier
    // value.
    if (!name_matches(a, name)) return true;
    found = a.value;
    return false;
  });
  return found;
}

bool element_has_attr(const DomView& v, NodeId n, AttrName name) {
  return element_attr_value(v, n, name).has_value();
}

std::optional<std::string_view> element_id_value(const DomView& v, NodeId n) {
  return element_attr_value(v, n, AttrName{true, attr::kId, {}});
}

std::optional<std::string> element_get_attr(const DomView& v, NodeId n, std::string_view name) {
  if (equals_ascii_folded(name, "class")) {
    std::string joined;
    bool any = false;
    for_each_class_name(v, n, [&](std::string_view c) {
      if (any) joined += ' ';
      joined += c;
      any = true;
    });
    // No class names, including a run whose one name is empty, gives nothing rather than an empty
    // string.
    if (!any) return std::nullopt;
    return joined;
  }
  std::optional<std::string_view> value = element_attr_value(v, n, AttrName::from_name(name));
  if (!value) return std::nullopt;
  return std::string(*value);
}

}  // namespace sorvane::dom
