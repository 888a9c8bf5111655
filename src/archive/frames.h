// String frames: a document's text cut at the ends of its text and comment
// spans into pieces of at least 16 KiB (but the last), each compressed on its
// own as one zstd frame at level 3, optionally with the archive's dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "dom/node_store.h"

struct ZSTD_CCtx_s;
struct ZSTD_DDict_s;

namespace sorvane::archive {

// The document's raw frame ends: strictly increasing, the last the text
// length; none for an empty text.
std::vector<uint32_t> plan_frames(std::span<const dom::TextSpan> spans, uint32_t text_length);

class FrameCompressor {
 public:
  struct Free {
    void operator()(ZSTD_CCtx_s* c) const;
  };
  explicit FrameCompressor(std::unique_ptr<ZSTD_CCtx_s, Free> ctx) : ctx_(std::move(ctx)) {}
  ZSTD_CCtx_s* get() const { return ctx_.get(); }

 private:
  std::unique_ptr<ZSTD_CCtx_s, Free> ctx_;
};

// Level 3, with `dictionary` loaded when it is not empty; Serialize with the
// library's text on failure.
Result<FrameCompressor> new_frame_compressor(std::span<const uint8_t> dictionary = {});

struct CompressedFrames {
  std::vector<uint8_t> bytes;       // every frame back to back
  std::vector<uint32_t> comp_ends;  // cumulative, one per frame
};

// Compresses [previous end, end) of `text` for every raw end. Serialize with
// the library's text on failure, or when the compressed bytes would pass
// what 32-bit ends can describe.
Result<CompressedFrames> compress_frames(FrameCompressor& compressor, std::string_view text,
                                         std::span<const uint32_t> raw_ends);
// What the frames of a text cut at `raw_ends` can take once compressed, at
// most (zstd's bound for each frame).
uint64_t compressed_bound(std::span<const uint32_t> raw_ends);

// The same into `out`, emptied first; its buffers keep their capacity from
// one document to the next.
Status compress_frames_into(FrameCompressor& compressor, std::string_view text, std::span<const uint32_t> raw_ends,
                            CompressedFrames& out);

// The archive's dictionary prepared once for decompression; shared by every
// thread that decodes frames.
class DecompressionDictionary {
 public:
  struct Free {
    void operator()(ZSTD_DDict_s* d) const;
  };
  explicit DecompressionDictionary(std::unique_ptr<ZSTD_DDict_s, Free> dict) : dict_(std::move(dict)) {}
  const ZSTD_DDict_s* get() const { return dict_.get(); }

 private:
  std::unique_ptr<ZSTD_DDict_s, Free> dict_;
};

// Nothing for an empty region. A region zstd refuses to prepare (a damaged
// dictionary header or entropy tables) is Validate "zstd returned null
// pointer when creating dict": it comes from the file, so it is bad input,
// not a broken invariant.
Result<std::shared_ptr<const DecompressionDictionary>> load_dictionary(std::span<const uint8_t> region);

// The decompressed bytes of one frame, exactly `raw_size` of them. An empty
// frame is empty content. Anything else — a damaged frame, a frame whose own
// content size differs from `raw_size` (checked before any buffer is made),
// an empty frame recorded as holding bytes — is an InvariantError whose text
// begins "corrupt string frame".
std::string decode_frame(std::span<const uint8_t> compressed, uint32_t raw_size,
                         const DecompressionDictionary* dictionary);

inline constexpr std::string_view kCorruptFrameText = "corrupt string frame";

}  // namespace sorvane::archive
