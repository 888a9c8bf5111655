// The rows behind svg_tag_case and svg_attr_case, for tests that check the
// tables as a whole. Writers call the two functions in names.h instead.
#pragma once

#include <span>
#include <string_view>

namespace sorvane::dom {

struct SvgCaseRow {
  std::string_view lower;  // the name as the tokenizer reports it
  std::string_view mixed;  // the name as SVG writes it
};

// Sorted by `lower` in byte order.
std::span<const SvgCaseRow> svg_tag_case_rows();
std::span<const SvgCaseRow> svg_attr_case_rows();

}  // namespace sorvane::dom
