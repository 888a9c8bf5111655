// The string block of one bundle: the compressed frames of all its documents
// back to back, and three cumulative 32-bit end tables, each starting at 0:
// the frames' compressed ends, their decompressed ends within the bundle's
// (virtual) whole text, and the frame count reached after each document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"

namespace sorvane::archive {

struct BundleStrings {
  std::vector<uint8_t> text;
  std::vector<uint32_t> comp_ends;
  std::vector<uint32_t> raw_ends;
  std::vector<uint32_t> doc_frames;
};

// Each end table holding its leading 0, with room for `capacity_hint` more.
BundleStrings new_bundle_strings(size_t capacity_hint);
// Empties `block` back to its leading zeros, keeping its memory.
void reset_bundle_strings(BundleStrings& block);

// Adds one document: its compressed bytes and its per-frame compressed and
// raw ends, cumulative within the document without a leading 0. Serialize
// when any end would pass 2^32 - 1 (the block is then unchanged).
Status append_document_strings(BundleStrings& block, std::span<const uint8_t> compressed,
                               std::span<const uint32_t> comp_ends, std::span<const uint32_t> raw_ends);

Result<std::vector<uint8_t>> serialize_bundle_strings(const BundleStrings& block);

// A block that passed the structural check, read in place.
struct BundleStringsView {
  std::span<const uint8_t> text;
  std::span<const uint32_t> comp_ends;
  std::span<const uint32_t> raw_ends;
  std::span<const uint32_t> doc_frames;

  uint64_t frame_count() const { return comp_ends.empty() ? 0 : comp_ends.size() - 1; }
  uint64_t doc_count() const { return doc_frames.empty() ? 0 : doc_frames.size() - 1; }
};

// The structural check of the block's root and its four vectors.
std::optional<BundleStringsView> checked_bundle_strings(std::span<const uint8_t> block);

// The four vectors of a block that has passed check_bundle_block before
// (the reader remembers that per bundle), read without walking it again.
BundleStringsView bundle_strings_in_place(std::span<const uint8_t> block);
// Whether the end tables are well formed: comp and raw ends equally many and
// not none, doc_frames not empty, each starting at 0 and non-decreasing, the
// last compressed end the text's length, the last frame count the number of
// frames.
bool validate_bundle_strings(const BundleStringsView& view);

// The block's bytes at [offset, offset + length) of a whole file: Validate
// when the range overflows or passes the end of the file.
Result<std::span<const uint8_t>> bundle_block_bytes(std::span<const uint8_t> file, uint64_t offset,
                                                    uint64_t length);

// The reader's checks of one block, in order: structure, end tables, and the
// document count against the bundle table's; Validate errors.
Result<BundleStringsView> check_bundle_block(std::span<const uint8_t> block, uint64_t expected_doc_count);

// The compressed and raw ends of document `doc`'s frames, one more value
// each than it has frames; raw entry 0 is where its text starts.
struct FrameRange {
  std::vector<uint32_t> comp_ends;
  std::vector<uint32_t> raw_ends;
};
FrameRange document_frame_range(const BundleStringsView& view, uint64_t doc);

}  // namespace sorvane::archive
