// Rendering any parsed page, whole or from any node, must not crash; and
// rendering the reparsed compact output again gives the same bytes, but for
// carriage returns, which come back as line feeds, and script text that
// cannot be written so that it parses back (below). A page is
// refused only over a capacity limit; any other parse failure is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dom/html_writer.h"
#include "dom/parse.h"

using namespace sorvane::dom;

namespace {

// A capacity refusal is an accepted outcome; anything else must not happen.
bool parsed_or_over_capacity(const sorvane::Result<DomDocument>& doc) {
  if (doc.ok()) return true;
  if (doc.status().code() != sorvane::Code::kCapacity) std::abort();
  return false;
}

// Script text with "<!--" and then "<script" may end inside what the
// tokenizer takes for a doubly escaped section, where the closing tag written
// after it only ends that section. HTML has no way to write such text so that
// it parses back, and every round trip then takes in the markup that follows
// the script; browsers' serialisers do the same. These documents are left
// out of the fixed-point check.
bool has_unclosable_script_text(const DomDocument& doc) {
  const NodeStoreView nodes = doc.nodes.view();
  for (NodeId n = 1; n < nodes.node_count(); ++n) {
    if (nodes.raw_kind(n) != tag::kScript) continue;
    for (NodeId c = nodes.node_first_child(n); c != kNoNode; c = nodes.node_next_sibling(c)) {
      if (!nodes.is_text_or_comment(c)) continue;
      const TextSpan span = nodes.node_text_span(c);
      std::string text = doc.text.substr(span.start, span.end - span.start);
      std::transform(text.begin(), text.end(), text.begin(),
                     [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
      const size_t escape = text.find("<!--");
      if (escape != std::string::npos && text.find("<script", escape) != std::string::npos) return true;
    }
  }
  return false;
}

// A carriage return in text (made by a character reference) is written as
// it is and read back, one round later when the text first appears in the
// reparsed tree, as the input stream reads it: CR LF and a lone CR both
// become one line feed.
std::string with_newlines_as_read(const std::string& html) {
  std::string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] != '\r') {
      out += html[i];
      continue;
    }
    out += '\n';
    if (i + 1 < html.size() && html[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = parse_document(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed_or_over_capacity(doc)) return 0;
  DomView view = dom_view_from_document(*doc);
  std::string compact = to_html(view, false, 0);
  std::string pretty = to_html(view, true, 0);
  // Subtrees of small documents only: rendering every node is quadratic.
  if (view.nodes.node_count() < 200) {
    for (NodeId n = 1; n < view.nodes.node_count(); ++n) {
      if (view.nodes.raw_kind(n) == 2) continue;
      (void)to_html(view, false, n);
      (void)to_html(view, true, n);
    }
  }
  auto again = parse_document(compact);
  if (!parsed_or_over_capacity(again) || has_unclosable_script_text(*again)) return 0;
  std::string second = to_html(dom_view_from_document(*again), false, 0);
  auto third_doc = parse_document(second);
  if (!parsed_or_over_capacity(third_doc)) return 0;
  if (to_html(dom_view_from_document(*third_doc), false, 0) != with_newlines_as_read(second)) std::abort();
  return 0;
}
