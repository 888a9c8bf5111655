#include "archive/bundle_strings.h"

#include "archive/errors.h"
#include "archive/format.h"
#include "archive/section_builder.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// `base` plus `add` as a 32-bit end, or nothing when it would wrap.
bool fits_u32(uint32_t base, uint64_t add) { return add <= UINT32_MAX - base; }

}  // namespace

BundleStrings new_bundle_strings(size_t capacity_hint) {
  BundleStrings b;
  for (std::vector<uint32_t>* ends : {&b.comp_ends, &b.raw_ends, &b.doc_frames}) {
    ends->reserve(capacity_hint + 1);
    ends->push_back(0);
  }
  return b;
}

Status append_document_strings(BundleStrings& block, std::span<const uint8_t> compressed,
                               std::span<const uint32_t> comp_ends, std::span<const uint32_t> raw_ends) {
  if (block.comp_ends.empty() || block.raw_ends.empty() || block.doc_frames.empty()) {
    invariant_failed("sentinel 0 missing from a bundle string block's end tables");
  }
  if (comp_ends.size() != raw_ends.size()) invariant_failed("a document's frame ends must pair up");
  uint32_t c0 = block.comp_ends.back();
  uint32_t r0 = block.raw_ends.back();
  uint32_t f0 = block.doc_frames.back();
  // Refused rather than wrapped: a wrapped end would point every later read
  // of the bundle at the wrong bytes.
  uint64_t last_raw = raw_ends.empty() ? 0 : raw_ends.back();
  if (!fits_u32(c0, compressed.size()) || !fits_u32(r0, last_raw) || !fits_u32(f0, comp_ends.size())) {
    return archive_error(ArchiveErrorKind::kSerialize,
                         "bundle string block would pass 4 GiB of text or 2^32 frames");
  }
  block.text.insert(block.text.end(), compressed.begin(), compressed.end());
  for (size_t k = 0; k < comp_ends.size(); ++k) {
    block.comp_ends.push_back(c0 + comp_ends[k]);
    block.raw_ends.push_back(r0 + raw_ends[k]);
  }
  block.doc_frames.push_back(f0 + static_cast<uint32_t>(comp_ends.size()));
  return Status::ok_status();
}

Result<std::vector<uint8_t>> serialize_bundle_strings(const BundleStrings& block) {
  SectionBuilder out;
  size_t text = out.add_array(std::span<const uint8_t>(block.text));
  size_t comp = out.add_array(std::span<const uint32_t>(block.comp_ends));
  size_t raw = out.add_array(std::span<const uint32_t>(block.raw_ends));
  size_t frames = out.add_array(std::span<const uint32_t>(block.doc_frames));
  size_t root = out.begin_root(kBundleStringsRootSize);
  out.put_vector(root + kBlockTextAt, text, block.text.size());
  out.put_vector(root + kBlockCompEndsAt, comp, block.comp_ends.size());
  out.put_vector(root + kBlockRawEndsAt, raw, block.raw_ends.size());
  out.put_vector(root + kBlockDocFramesAt, frames, block.doc_frames.size());
  return std::move(out).finish();
}

}  // namespace sorvane::archive
