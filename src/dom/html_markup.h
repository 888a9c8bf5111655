// The pieces that the compact and the pretty HTML writer share: what a tag id
// means for the output, the foreign and raw-text depths, and the writing of
// start tags, end tags, attributes, comments and doctypes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dom/dom_view.h"

namespace sorvane::dom {


// Traits of a node kind (an HtmlTag, extended = 132) as bit flags.
namespace markup_trait {
inline constexpr uint8_t kVoid = 1;        // no end tag
inline constexpr uint8_t kSlashClose = 2;  // start tag ends with " />"
inline constexpr uint8_t kForeign = 4;     // svg, math
inline constexpr uint8_t kRawText = 8;     // script, style
inline constexpr uint8_t kPhrasing = 16;   // inline for the pretty writer when all children are
inline constexpr uint8_t kNoEndTag = 32;   // void, text, comment, DOCTYPE
}  // namespace markup_trait

uint8_t markup_traits(HtmlTag kind);

// Open svg and math elements, and open script and style elements outside
// them: text is written raw while the latter is above 0. Both start at 0 for
// every rendering, a subtree's included.
class ContentDepths {
 public:
  void enter(HtmlTag kind);
  void exit(HtmlTag kind);
  bool raw_text() const { return raw_text_ > 0; }

 private:
  uint32_t foreign_ = 0;
  uint32_t raw_text_ = 0;
};

// The element name as written: extended names through the SVG letter-case table.
std::string_view output_tag_name(const DomView& v, NodeId n);

// "<", name, class attribute, attributes, " /" for br/hr/img/input, ">".
void write_start_tag(std::string& out, const DomView& v, NodeId n, HtmlTag kind);
void write_end_tag(std::string& out, const DomView& v, NodeId n);
// `class="..."` written from the raw class run, so an empty class stays class="".
void write_class_attr(std::string& out, const DomView& v, uint16_t class_run);
void write_attrs(std::string& out, const DomView& v, uint16_t attr_run);
void write_comment(std::string& out, std::string_view text);
void write_doctype(std::string& out, const DomView& v, NodeId n);

}  // namespace sorvane::dom
