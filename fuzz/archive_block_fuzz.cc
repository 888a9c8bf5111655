// Any bytes offered as a bundle string block: the checks refuse them, or each
// document's text decodes or ends in InvariantError ("corrupt string frame"
// and the like), and no recorded size makes a buffer the frame cannot fill.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/bundle_strings.h"
#include "archive/framed_text.h"
#include "common/invariant.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::optional<archive::BundleStringsView> block = archive::checked_bundle_strings(bytes);
  if (!block || !archive::validate_bundle_strings(*block)) return 0;
  for (uint64_t doc = 0; doc < block->doc_count(); ++doc) {
    try {
      archive::FrameRange range = archive::document_frame_range(*block, doc);
      archive::FrameCells cells(range.comp_ends.size() - 1);
      archive::FramedDocumentText text({block->text, range.comp_ends, range.raw_ends, nullptr, &cells, 0});
      std::string whole = text.to_contiguous();
      if (whole.size() != text.text_length()) __builtin_trap();
      if (!whole.empty() && text.get(0, 1) != whole.substr(0, 1)) __builtin_trap();
    } catch (const InvariantError&) {
    }
  }
  return 0;
}
