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
// Known tags that dom, css or the writers treat specially.
inline constexpr HtmlTag kArea = 10;
inline constexpr HtmlTag kB = 14;
inline constexpr HtmlTag kBase = 15;
inline constexpr HtmlTag kBig = 19;
inline constexpr HtmlTag kBr = 22;
inline constexpr HtmlTag kCol = 29;
inline constexpr HtmlTag kColgroup = 30;
inline constexpr HtmlTag kDd = 33;
inline constexpr HtmlTag kDt = 41;
inline constexpr HtmlTag kEm = 42;
inline constexpr HtmlTag kEmbed = 43;
inline constexpr HtmlTag kHr = 61;
inline constexpr HtmlTag kI = 63;
inline constexpr HtmlTag kImg = 65;
inline constexpr HtmlTag kInput = 66;
inline constexpr HtmlTag kLi = 71;
inline constexpr HtmlTag kLink = 72;
inline constexpr HtmlTag kMath = 75;
inline constexpr HtmlTag kMeta = 78;
inline constexpr HtmlTag kNoscript = 82;
inline constexpr HtmlTag kOptgroup = 85;
inline constexpr HtmlTag kOption = 86;
inline constexpr HtmlTag kParam = 89;
inline constexpr HtmlTag kQ = 93;
inline constexpr HtmlTag kRp = 94;
inline constexpr HtmlTag kRt = 96;
inline constexpr HtmlTag kS = 98;
inline constexpr HtmlTag kScript = 100;
inline constexpr HtmlTag kSmall = 104;
inline constexpr HtmlTag kSource = 105;
inline constexpr HtmlTag kStrong = 108;
inline constexpr HtmlTag kStyle = 109;
inline constexpr HtmlTag kSub = 110;
inline constexpr HtmlTag kSummary = 111;
inline constexpr HtmlTag kSup = 112;
inline constexpr HtmlTag kSvg = 113;
inline constexpr HtmlTag kTbody = 115;
inline constexpr HtmlTag kTd = 116;
inline constexpr HtmlTag kTfoot = 119;
inline constexpr HtmlTag kTh = 120;
inline constexpr HtmlTag kThead = 121;
inline constexpr HtmlTag kTr = 124;
inline constexpr HtmlTag kTrack = 125;
inline constexpr HtmlTag kWbr = 131;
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
