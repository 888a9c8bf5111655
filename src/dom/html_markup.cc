/*
 * Classifies tag kinds for the HTML writer and writes start tags, end tags, attributes, comments
 * and doctypes. A constexpr table of trait bits per kind byte drives void and self-closing output.
 * ContentDepths counts open foreign (svg, math) and raw-text (script, style) elements so a caller
 * can tell what content it is inside. Extended tag names and identity-named attributes get their
 * SVG case back on output.
 */
#include "dom/html_markup.h"

#include <array>

#include "dom/html_escape.h"

namespace sorvane::dom {

namespace {

using namespace markup_trait;

// Kinds not listed get 0, including every extended-slot byte.
constexpr std::array<uint8_t, 256> make_traits() {
  std::array<uint8_t, 256> t{};
  for (HtmlTag k : {tag::kArea, tag::kBase, tag::kBr, tag::kCol, tag::kEmbed, tag::kHr, tag::kImg, tag::kInput,
                    tag::kLink, tag::kMeta, tag::kParam, tag::kSource, tag::kTrack, tag::kWbr}) {
    // Void elements are also marked as having no end tag.
    t[k] |= kVoid | kNoEndTag;
  }
  // Of the void elements only these four are written with " />".
  for (HtmlTag k : {tag::kBr, tag::kHr, tag::kImg, tag::kInput}) t[k] |= kSlashClose;
  t[tag::kSvg] |= kForeign;
  t[tag::kMath] |= kForeign;
  t[tag::kScript] |= kRawText;
  t[tag::kStyle] |= kRawText;
  for (HtmlTag k : {tag::kB, tag::kBig, tag::kEm, tag::kI, tag::kQ, tag::kS, tag::kSmall, tag::kStrong, tag::kSub,
                    tag::kSummary, tag::kSup}) {
    t[k] |= kPhrasing;
  }
  // Text, comment and doctype nodes carry no end tag either.
  for (HtmlTag k : {tag::kText, tag::kComment, tag::kDoctype}) t[k] |= kNoEndTag;
  return t;
}

constexpr std::array<uint8_t, 256> kTraits = make_traits();

}  // namespace

uint8_t markup_traits(HtmlTag kind) { return kTraits[kind]; }

void ContentDepths::enter(HtmlTag kind) {
  uint8_t t = kTraits[kind];
  if (t & kForeign) ++foreign_;
  // A script or style inside svg or math is not counted as raw text, since foreign_ is then
  // nonzero.
  if ((t & kRawText) && foreign_ == 0) ++raw_text_;
}

void ContentDepths::exit(HtmlTag kind) {
  uint8_t t = kTraits[kind];
  // While inside foreign content only foreign elements change a depth, mirroring enter, so a
  // script closed inside svg leaves raw_text_ alone.
  if (foreign_ > 0) {
    if (t & kForeign) --foreign_;
  } else if ((t & kRawText) && raw_text_ > 0) {
    --raw_text_;
  }
}

std::string_view output_tag_name(const DomView& v, NodeId n) {
  std::string_view name = node_tag_name(v, n);
  // No known tag name is in the SVG table, so only extended names need the lookup.
  return v.nodes.raw_kind(n) >= kExtSlotBase ? svg_tag_case(name) : name;
}

void write_start_tag(std::string& out, const DomView& v, NodeId n, HtmlTag kind) {
  out += '<';
  out += output_tag_name(v, n);
  uint16_t class_run = v.nodes.node_class_run(n);
  // Class names are written before the other attributes because they are kept in their own run.
  if (class_run != kNoRun) write_class_attr(out, v, class_run);
  uint16_t attr_run = v.nodes.node_attr_run(n);
  if (attr_run != kNoRun) write_attrs(out, v, attr_run);
  out += (kTraits[kind] & kSlashClose) ? std::string_view(" />") : std::string_view(">");
}

void write_end_tag(std::string& out, const DomView& v, NodeId n) {
  out += "</";
  out += output_tag_name(v, n);
  out += '>';
}

void write_class_attr(std::string& out, const DomView& v, uint16_t class_run) {
  out += " class=\"";
  bool first = true;
  for (uint16_t id : read_run(v.class_runs, class_run)) {
    if (!first) out += ' ';
    first = false;
    append_escaped_attr(out, v.identities.heap.get(id));
  }
  out += '"';
}

void write_attrs(std::string& out, const DomView& v, uint16_t attr_run) {
  AttrStoreView store = v.attrs();
  for (uint16_t entry : read_run(v.attr_runs, attr_run)) {
    AttrStoreView::Attr a = store.get(entry, v.identities.heap);
    out += ' ';
    out += a.known ? a.name : svg_attr_case(a.name);
    // An empty value is written as the bare name, e.g. disabled rather than disabled="".
    if (a.value.empty()) continue;
    out += "=\"";
    append_escaped_attr(out, a.value);
    out += '"';
  }
}

void write_comment(std::string& out, std::string_view text) {
  out += "<!--";
  // The comment text is written as stored, without escaping.
  out += text;
  out += "-->";
}

void write_doctype(std::string& out, const DomView& v, NodeId n) {
  out += "<!DOCTYPE";
  uint16_t attr_run = v.nodes.node_attr_run(n);
  // The doctype's parts come from its attribute run and are written as names and quoted values
  // after <!DOCTYPE.
  if (attr_run != kNoRun) write_attrs(out, v, attr_run);
  out += '>';
}

}  // namespace sorvane::dom
