// Shared helpers of the selector tests: a parsed page with its view, and
// compact descriptions of selection results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "css/owned.h"
#include "dom/dom_view.h"
#include "dom/parse.h"

namespace sorvane::css::testing {

struct Page {
  explicit Page(std::string_view html);
  Page(const Page&) = delete;

  dom::DomDocument doc;
  dom::DomView view;

  // The n-th node (from 0) whose id is `id`, or whose tag name is `id`.
  dom::NodeId find(std::string_view id, int skip = 0) const;
  // Each node as its id, or its tag name when it has none; joined by spaces.
  std::string describe(const std::vector<dom::NodeId>& nodes) const;
};

// Compiles or fails the test.
OwnedSelector compile(std::string_view css);

// The matches of `css` from `start`, described.
std::string select(const Page& page, std::string_view css, dom::NodeId start = 0);
// The nodes that the unbound list matches, described.
std::string unbound_matches(const Page& page, std::string_view css);

// The display of the error that compiling `css` gives, or "" when it compiles.
std::string compile_error(std::string_view css);

}  // namespace sorvane::css::testing
