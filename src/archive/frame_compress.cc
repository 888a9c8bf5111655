/*
 * Cuts a document's text into frames at the ends of text spans and compresses each frame
 * independently with one zstd context, set to the fixed level and an optional dictionary. The
 * compressed ends are cumulative, one per raw end, so the two arrays line up frame by frame.
 */
#include "archive/frames.h"

#include <zstd.h>

#include <algorithm>

#include "archive/errors.h"
#include "archive/format.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// The payload is zstd's own name for the error code.
Status zstd_error(size_t code) { return archive_error(ArchiveErrorKind::kSerialize, ZSTD_getErrorName(code)); }

}  // namespace

void FrameCompressor::Free::operator()(ZSTD_CCtx_s* c) const { ZSTD_freeCCtx(c); }

// A cut is made at the end of the first span that brings the current frame to at least
// kFrameTargetBytes, so no span is split. For example, with span ends 10000, 20000 and 30000 in a
// 35000-byte text, the cut falls at 20000 (20000 is at least 16384), 30000 adds only 10000, and
// 35000 closes the list: {20000, 35000}. Empty text yields no frames.
std::vector<uint32_t> plan_frames(std::span<const dom::TextSpan> spans, uint32_t text_length) {
  std::vector<uint32_t> ends;
  if (text_length == 0) return ends;
  auto by_start = [](const dom::TextSpan& a, const dom::TextSpan& b) { return a.start < b.start; };
  // Spans in node order are nearly always in text order already.
  std::vector<dom::TextSpan> sorted;
  // Sorting happens only when needed, and stable sorting keeps spans with equal starts in their
  // given order.
  if (!std::is_sorted(spans.begin(), spans.end(), by_start)) {
    sorted.assign(spans.begin(), spans.end());
    std::stable_sort(sorted.begin(), sorted.end(), by_start);
    spans = sorted;
  }
  uint32_t last = 0;
  for (const dom::TextSpan& s : spans) {
    if (s.end > text_length) invariant_failed("text span ends past the document's text");
    // Spans of one document never overlap, so an end at or before the last
    // cut cannot occur; skipping it keeps the ends increasing regardless.
    if (s.end > last && s.end - last >= kFrameTargetBytes) {
      ends.push_back(s.end);
      last = s.end;
    }
  }
  // The last end is always the text length, so the frames cover the whole text.
  if (ends.empty() || ends.back() != text_length) ends.push_back(text_length);
  return ends;
}

Result<FrameCompressor> new_frame_compressor(std::span<const uint8_t> dictionary) {
  ZSTD_CCtx* raw = ZSTD_createCCtx();
  if (raw == nullptr) return archive_error(ArchiveErrorKind::kSerialize, "zstd could not create a compression context");
  // Ownership is taken before the parameters are set, so every early return below frees the
  // context.
  FrameCompressor c{std::unique_ptr<ZSTD_CCtx_s, FrameCompressor::Free>(raw)};
  size_t rc = ZSTD_CCtx_setParameter(raw, ZSTD_c_compressionLevel, kCompressionLevel);
  if (ZSTD_isError(rc)) return zstd_error(rc);
  // An empty dictionary means compression without one.
  if (!dictionary.empty()) {
    rc = ZSTD_CCtx_loadDictionary(raw, dictionary.data(), dictionary.size());
    if (ZSTD_isError(rc)) return zstd_error(rc);
  }
  return c;
}

// Sums zstd's worst-case size of each frame; frames of zero length add nothing.
uint64_t compressed_bound(std::span<const uint32_t> raw_ends) {
  uint64_t bound = 0;
  uint32_t previous = 0;
  for (uint32_t end : raw_ends) {
    if (end > previous) bound += ZSTD_compressBound(end - previous);
    previous = end;
  }
  return bound;
}

Status compress_frames_into(FrameCompressor& compressor, std::string_view text, std::span<const uint32_t> raw_ends,
                            CompressedFrames& out) {
  // Reuses out's buffers, so a caller that compresses repeatedly keeps their capacity.
  out.bytes.clear();
  out.comp_ends.clear();
  out.comp_ends.reserve(raw_ends.size());
  uint32_t previous = 0;
  for (uint32_t end : raw_ends) {
    if (end < previous || end > text.size()) invariant_failed("frame ends must increase within the text");
    if (end > previous) {
      size_t at = out.bytes.size();
      out.bytes.resize(at + ZSTD_compressBound(end - previous));
      size_t n = ZSTD_compress2(compressor.get(), out.bytes.data() + at, out.bytes.size() - at,
                                text.data() + previous, end - previous);
      if (ZSTD_isError(n)) return zstd_error(n);
      out.bytes.resize(at + n);
    }
    // Compressed ends are stored as 32-bit values, so the document's compressed text must stay
    // within that range.
    if (out.bytes.size() > UINT32_MAX) {
      return archive_error(ArchiveErrorKind::kSerialize, "compressed text of one document passes 4 GiB");
    }
    // An end is pushed even for an empty frame, repeating the previous value, so comp_ends always
    // has one entry per raw end.
    out.comp_ends.push_back(static_cast<uint32_t>(out.bytes.size()));
    previous = end;
  }
  return Status::ok_status();
}

Result<CompressedFrames> compress_frames(FrameCompressor& compressor, std::string_view text,
                                         std::span<const uint32_t> raw_ends) {
  CompressedFrames out;
  SV_TRY(compress_frames_into(compressor, text, raw_ends, out));
  return out;
}

}  // namespace sorvane::archive
