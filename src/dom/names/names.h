// The fixed tables of known tag and attribute names. Their ids are written into
// every archive, so an id never changes meaning.
#pragma once

#include <cstdint>
#include <string_view>

#include "dom/names/name_table.h"

namespace sorvane::dom {

using HtmlTag = uint8_t;
using HtmlAttr = uint8_t;

namespace tag {
inline constexpr HtmlTag kSysRoot = 0;
inline constexpr HtmlTag kSysDeleted = 1;
inline constexpr HtmlTag kText = 2;
inline constexpr HtmlTag kComment = 3;
inline constexpr HtmlTag kDoctype = 4;
inline constexpr HtmlTag kFirstKnown = 5;  // "a"
inline constexpr HtmlTag kLastKnown = 131;  // "wbr"
inline constexpr HtmlTag kExtended = 132;
inline constexpr HtmlTag kUnknown = 255;  // lookup result for a name not in the table
// Known tags that several components treat specially.
inline constexpr HtmlTag kB = 14;
inline constexpr HtmlTag kBr = 22;
inline constexpr HtmlTag kHr = 61;
inline constexpr HtmlTag kImg = 65;
inline constexpr HtmlTag kInput = 66;
inline constexpr HtmlTag kMath = 75;
inline constexpr HtmlTag kNoscript = 82;
inline constexpr HtmlTag kScript = 100;
inline constexpr HtmlTag kStyle = 109;
inline constexpr HtmlTag kSvg = 113;
}  // namespace tag

namespace attr {
// The aria-* names from 5 to 11 stand together, in this order.
inline constexpr HtmlAttr kAriaExpanded = 5;
inline constexpr HtmlAttr kAriaHidden = 6;
inline constexpr HtmlAttr kAriaLabel = 7;
inline constexpr HtmlAttr kAriaLabelledby = 8;
inline constexpr HtmlAttr kAriaHaspopup = 9;
inline constexpr HtmlAttr kAriaControls = 10;
inline constexpr HtmlAttr kAriaPressed = 11;
inline constexpr HtmlAttr kClass = 25;
inline constexpr HtmlAttr kHtml = 53;
inline constexpr HtmlAttr kId = 55;
inline constexpr HtmlAttr kRole = 156;
inline constexpr HtmlAttr kLastKnown = 187;
inline constexpr HtmlAttr kUnknown = 255;
}  // namespace attr

// Id of the table entry equal to `name` under ASCII case folding (A-Z only),
// over all 133 named ids; tag::kUnknown when none is.
inline HtmlTag html_tag_from_name(std::string_view name) {
  return names_detail::find_name(name, names_detail::kTagSlots, tag::kUnknown);
}
// The same over the 188 attribute names; attr::kUnknown when none is.
inline HtmlAttr html_attr_from_name(std::string_view name) {
  return names_detail::find_name(name, names_detail::kAttrSlots, attr::kUnknown);
}

// Table name of an id; empty for ids without a name.
std::string_view html_tag_name(HtmlTag id);
std::string_view html_attr_name(HtmlAttr id);

// SVG letter-case tables for the HTML writers: the mixed-case form when `name`
// equals a lower-case entry byte for byte, else `name` unchanged.
std::string_view svg_tag_case(std::string_view name);
std::string_view svg_attr_case(std::string_view name);

}  // namespace sorvane::dom
