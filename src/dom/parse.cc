/*
 * Repairs unchecked invalid UTF-8 into a local copy, streams tokens into the tree builder, and
 * reports a capacity limit hit during building as kCapacity before finishing.
 */
#include "dom/parse.h"

#include "dom/tokenizer/tokenizer.h"
#include "dom/tree_builder.h"
#include "dom/utf8_repair.h"

namespace sorvane::dom {

Result<DomDocument> parse_document(std::string_view html, InputEncoding encoding) {
  std::string repaired;
  if (encoding == InputEncoding::kUnchecked && valid_utf8_prefix(html) != html.size()) {
    repaired = repair_utf8(html);
    // html now views repaired, which lives until return.
    html = repaired;
  }
  TreeBuilder builder;
  builder.expect_input_size(html.size());
  html::tokenize(html, builder);
  std::string_view limit = builder.first_limit();
  if (!limit.empty()) {
    return Status(Code::kCapacity, std::string(kCapacityPrefix) + std::string(limit));
  }
  return builder.finish();
}

}  // namespace sorvane::dom
