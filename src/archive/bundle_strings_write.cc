/*
 * Builds a bundle's string block and lays it out as bytes. append_document_strings rebases each
 * document's own ends onto the block's running totals and refuses any total that would pass 32
 * bits. emit_block is the single encoder: it writes text, padding, the three end tables, padding
 * and the root to any sink. Because of that, serialize_bundle_strings (through VectorSink) and
 * write_bundle_strings (through a BufferedFileWriter) produce the same bytes.
 */
#include "archive/bundle_strings.h"

#include <array>
#include <bit>

#include "archive/bundle_strings_write.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "archive/rel_layout.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// `base` plus `add` as a 32-bit end, or nothing when it would wrap.
bool fits_u32(uint32_t base, uint64_t add) { return add <= UINT32_MAX - base; }

}  // namespace

BundleStrings new_bundle_strings(size_t capacity_hint) {
  BundleStrings b;
  // One slot beyond the hint holds the leading 0 that reset pushes.
  for (std::vector<uint32_t>* ends : {&b.comp_ends, &b.raw_ends, &b.doc_frames}) ends->reserve(capacity_hint + 1);
  reset_bundle_strings(b);
  return b;
}

void reset_bundle_strings(BundleStrings& b) {
  b.text.clear();
  for (std::vector<uint32_t>* ends : {&b.comp_ends, &b.raw_ends, &b.doc_frames}) {
    // clear keeps each vector's capacity, so a block reused across bundles does not reallocate.
    ends->clear();
    ends->push_back(0);
  }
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
  // All three checks come before the first insert, so an error leaves the block exactly as it was.
  if (!fits_u32(c0, compressed.size()) || !fits_u32(r0, last_raw) || !fits_u32(f0, comp_ends.size())) {
    return archive_error(ArchiveErrorKind::kSerialize,
                         "bundle string block would pass 4 GiB of text or 2^32 frames");
  }
  block.text.insert(block.text.end(), compressed.begin(), compressed.end());
  for (size_t k = 0; k < comp_ends.size(); ++k) {
    // Rebasing: with block comp_ends [0,100] and a document's [40,90], the block gets 140 and 190.
    // Raw ends shift the same way from r0.
    block.comp_ends.push_back(c0 + comp_ends[k]);
    block.raw_ends.push_back(r0 + raw_ends[k]);
  }
  // Each successful call adds exactly one doc_frames entry, even for a document with no frames.
  block.doc_frames.push_back(f0 + static_cast<uint32_t>(comp_ends.size()));
  return Status::ok_status();
}

namespace {

// Rounds up to a multiple of align: align_up(13, 4) is 16, and align_up(16, 4) stays 16.
size_t align_up(size_t position, size_t align) { return (position + align - 1) / align * align; }

// The block's layout: the text from 0, the three end tables each aligned to
// 4, then the root aligned to 8.
struct BlockLayout {
  size_t comp_ends;
  size_t raw_ends;
  size_t doc_frames;
  size_t root;
};

BlockLayout block_layout(const BundleStrings& b) {
  BlockLayout l{};
  // raw_ends and doc_frames follow without padding, because each table's size is a multiple of 4
  // and keeps the 4-byte alignment.
  l.comp_ends = align_up(b.text.size(), alignof(uint32_t));
  l.raw_ends = l.comp_ends + sizeof(uint32_t) * b.comp_ends.size();
  l.doc_frames = l.raw_ends + sizeof(uint32_t) * b.raw_ends.size();
  l.root = align_up(l.doc_frames + sizeof(uint32_t) * b.doc_frames.size(), kSectionAlign);
  return l;
}

std::array<uint8_t, kBundleStringsRootSize> block_root(const BundleStrings& b, const BlockLayout& l) {
  std::array<uint8_t, kBundleStringsRootSize> root{};
  auto put = [&](size_t field, size_t array, uint64_t count) {
    // Positions within one block, far below 2^63.
    store_rel_vector(root.data() + field, static_cast<int64_t>(array) - static_cast<int64_t>(l.root + field), count);
  };
  put(kBlockTextAt, 0, b.text.size());
  put(kBlockCompEndsAt, l.comp_ends, b.comp_ends.size());
  put(kBlockRawEndsAt, l.raw_ends, b.raw_ends.size());
  put(kBlockDocFramesAt, l.doc_frames, b.doc_frames.size());
  return root;
}

std::span<const uint8_t> bytes_of(const std::vector<uint32_t>& values) {
  // Little-endian hosts only, so the in-memory words already have the file's byte order and need
  // no conversion.
  static_assert(std::endian::native == std::endian::little, "end tables are written as they lie in memory");
  return {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(uint32_t)};
}

// Hands the block's pieces in file order to `sink`, which has
// write(bytes) and write_zeros(count), each giving a Status.
template <class Sink>
Status emit_block(const BundleStrings& b, Sink& sink) {
  const BlockLayout l = block_layout(b);
  SV_TRY(sink.write(b.text));
  // Padding sizes are differences within the layout: a 13-byte text gets 3 zeros before comp_ends
  // at 16.
  SV_TRY(sink.write_zeros(l.comp_ends - b.text.size()));
  SV_TRY(sink.write(bytes_of(b.comp_ends)));
  SV_TRY(sink.write(bytes_of(b.raw_ends)));
  SV_TRY(sink.write(bytes_of(b.doc_frames)));
  SV_TRY(sink.write_zeros(l.root - (l.doc_frames + sizeof(uint32_t) * b.doc_frames.size())));
  const std::array<uint8_t, kBundleStringsRootSize> root = block_root(b, l);
  // The root goes last, which is where bundle_strings_in_place looks for it.
  return sink.write(root);
}

struct VectorSink {
  std::vector<uint8_t>& bytes;
  Status write(std::span<const uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return Status::ok_status();
  }
  Status write_zeros(size_t count) {
    bytes.resize(bytes.size() + count, 0);
    return Status::ok_status();
  }
};

}  // namespace

Result<std::vector<uint8_t>> serialize_bundle_strings(const BundleStrings& block) {
  std::vector<uint8_t> bytes;
  // Reserves the exact final size, the root's offset plus its length, so appending never grows the
  // vector.
  bytes.reserve(block_layout(block).root + kBundleStringsRootSize);
  VectorSink sink{bytes};
  SV_TRY(emit_block(block, sink));
  return bytes;
}

Status write_bundle_strings(BufferedFileWriter& out, const BundleStrings& block) { return emit_block(block, out); }

}  // namespace sorvane::archive
