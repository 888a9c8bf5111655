/*
 * Reads and checks a bundle's string block in place. checked_bundle_strings walks the root
 * structurally, and validate_bundle_strings checks the end tables. check_bundle_block runs both,
 * plus the document count against the descriptor. bundle_strings_in_place skips the walk for a
 * block already checked, taking the root from the block's end. document_frame_range cuts one
 * document's slice out of the end tables.
 */
#include "archive/bundle_strings.h"

#include <algorithm>
#include <string>

#include "archive/errors.h"
#include "archive/format.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

bool starts_at_zero_and_grows(std::span<const uint32_t> ends) {
  // Emptiness is tested first, so front() is never read on an empty table. Equal neighbours pass.
  return !ends.empty() && ends.front() == 0 && std::is_sorted(ends.begin(), ends.end());
}

BundleStringsView block_vectors(std::span<const uint8_t> block, size_t root) {
  return BundleStringsView{checked_span_at<uint8_t>(block, root + kBlockTextAt),
                           checked_span_at<uint32_t>(block, root + kBlockCompEndsAt),
                           checked_span_at<uint32_t>(block, root + kBlockRawEndsAt),
                           checked_span_at<uint32_t>(block, root + kBlockDocFramesAt)};
}

}  // namespace

std::optional<BundleStringsView> checked_bundle_strings(std::span<const uint8_t> block) {
  std::optional<size_t> root = checked_root(block, RootType::kBundleStrings);
  if (!root) return std::nullopt;
  return block_vectors(block, *root);
}

BundleStringsView bundle_strings_in_place(std::span<const uint8_t> block) {
  if (block.size() < kBundleStringsRootSize) invariant_failed("a checked string block is shorter than its root");
  // The root is taken as the last kBundleStringsRootSize bytes of the block, where emit_block
  // writes it.
  return block_vectors(block, block.size() - kBundleStringsRootSize);
}

bool validate_bundle_strings(const BundleStringsView& v) {
  return v.comp_ends.size() == v.raw_ends.size() && starts_at_zero_and_grows(v.comp_ends) &&
         starts_at_zero_and_grows(v.raw_ends) && starts_at_zero_and_grows(v.doc_frames) &&
         v.comp_ends.back() == v.text.size() && v.doc_frames.back() == v.comp_ends.size() - 1;
}

Result<std::span<const uint8_t>> bundle_block_bytes(std::span<const uint8_t> file, uint64_t offset,
                                                    uint64_t length) {
  uint64_t end;
  if (__builtin_add_overflow(offset, length, &end)) {
    return archive_error(ArchiveErrorKind::kValidate, "bundle data offset/len overflow");
  }
  // end was computed without wrapping, so once it is within file.size() it fits in size_t and the
  // casts below lose nothing.
  if (end > file.size()) {
    return archive_error(ArchiveErrorKind::kValidate, "bundle string block lies outside the file");
  }
  return file.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
}

Result<BundleStringsView> check_bundle_block(std::span<const uint8_t> block, uint64_t expected_doc_count) {
  std::optional<BundleStringsView> view = checked_bundle_strings(block);
  if (!view) return archive_error(ArchiveErrorKind::kValidate, std::string(kStructuralFailureText));
  if (!validate_bundle_strings(*view)) {
    return archive_error(ArchiveErrorKind::kValidate, "bundle string block has a malformed offset table");
  }
  // This runs after the table checks, so doc_count is size() - 1 of a table known to be non-empty.
  if (view->doc_count() != expected_doc_count) {
    return archive_error(ArchiveErrorKind::kValidate,
                         "bundle string block document count disagrees with its bundle descriptor");
  }
  return *view;
}

FrameRange document_frame_range(const BundleStringsView& v, uint64_t doc) {
  if (doc >= v.doc_count()) invariant_failed("document " + std::to_string(doc) + " is not in the bundle");
  uint32_t first = v.doc_frames[doc];
  uint32_t last = v.doc_frames[doc + 1];
  // These are checked again because the view may come from bundle_strings_in_place, which relies
  // on an earlier check.
  if (first > last || last >= v.comp_ends.size() || v.raw_ends.size() != v.comp_ends.size()) {
    invariant_failed("bundle string block frame counts are out of range");
  }
  FrameRange r;
  // The copy takes ends first through last inclusive. For doc_frames [0,2,5] and doc 1, first is 2
  // and last is 5, giving four ends for three frames.
  r.comp_ends.assign(v.comp_ends.begin() + first, v.comp_ends.begin() + last + 1);
  r.raw_ends.assign(v.raw_ends.begin() + first, v.raw_ends.begin() + last + 1);
  return r;
}

}  // namespace sorvane::archive
