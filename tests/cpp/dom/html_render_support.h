// Parse-then-render helpers for the HTML writer tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dom/dom_view.h"
#include "dom/html_writer.h"
#include "dom/parse.h"

namespace sorvane::dom::testing {

inline DomDocument parse_ok(std::string_view html) {
  Result<DomDocument> doc = parse_document(html);
  if (!doc.ok()) {
    ADD_FAILURE() << doc.status().message();
    return DomDocument{};
  }
  return std::move(*doc);
}

// The first node after node 0 whose tag name is `name`; node 0 for an empty name.
inline NodeId find_node(const DomView& v, std::string_view name) {
  if (name.empty()) return 0;
  for (NodeId n = 1; n < v.nodes.node_count(); ++n) {
    if (node_tag_name(v, n) == name) return n;
  }
  ADD_FAILURE() << "no node named " << name;
  return 0;
}

// Parses `html` and renders the first node named `start` (the whole document
// when empty).
inline std::string render(std::string_view html, bool pretty, std::string_view start = {}) {
  DomDocument doc = parse_ok(html);
  DomView v = dom_view_from_document(doc);
  return to_html(v, pretty, find_node(v, start));
}

}  // namespace sorvane::dom::testing
