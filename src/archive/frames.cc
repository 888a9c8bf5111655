#include "archive/frames.h"

#include <zstd.h>

#include <string>

#include "archive/errors.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// Refuses a recorded size the frame itself cannot produce, before a buffer
// of that size is allocated.
void check_recorded_size(std::span<const uint8_t> compressed, uint32_t raw_size) {
  unsigned long long content = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
  if (content == ZSTD_CONTENTSIZE_ERROR) corrupt_frame("not a zstd frame");
  // Every frame this program writes is one-shot and records its size.
  if (content == ZSTD_CONTENTSIZE_UNKNOWN) corrupt_frame("frame does not record its content size");
  // Every block takes at least 3 bytes and yields at most 128 KiB, so a
  // header claiming more than that is damaged however it agrees with the table.
  if (content > (compressed.size() / 3) * uint64_t{ZSTD_BLOCKSIZE_MAX}) {
    corrupt_frame("frame header claims " + std::to_string(content) + " bytes from " +
                  std::to_string(compressed.size()) + " compressed bytes");
  }
  if (content != raw_size) {
    corrupt_frame("frame holds " + std::to_string(content) + " bytes, recorded size is " +
                  std::to_string(raw_size));
  }
}

// One decompression context per thread, reused frame after frame: making a
// context costs more than decoding a typical frame. Freed at thread exit.
ZSTD_DCtx* thread_decompression_context() {
  struct Owned {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    ~Owned() { ZSTD_freeDCtx(dctx); }
  };
  thread_local Owned owned;
  return owned.dctx;
}

}  // namespace

void corrupt_frame(const std::string& why) { invariant_failed(std::string(kCorruptFrameText) + ": " + why); }

void DecompressionDictionary::Free::operator()(ZSTD_DDict_s* d) const { ZSTD_freeDDict(d); }

Result<std::shared_ptr<const DecompressionDictionary>> load_dictionary(std::span<const uint8_t> region) {
  if (region.empty()) return std::shared_ptr<const DecompressionDictionary>();
  // ZSTD_createDDict copies the region, so the dictionary outlives the map.
  ZSTD_DDict* d = ZSTD_createDDict(region.data(), region.size());
  if (d == nullptr) return archive_error(ArchiveErrorKind::kValidate, "zstd returned null pointer when creating dict");
  return std::make_shared<const DecompressionDictionary>(
      std::unique_ptr<ZSTD_DDict_s, DecompressionDictionary::Free>(d));
}

std::string decode_frame(std::span<const uint8_t> compressed, uint32_t raw_size,
                         const DecompressionDictionary* dictionary) {
  if (compressed.empty()) {
    if (raw_size != 0) corrupt_frame("empty frame recorded as " + std::to_string(raw_size) + " bytes");
    return {};
  }
  check_recorded_size(compressed, raw_size);
  ZSTD_DCtx* dctx = thread_decompression_context();
  if (dctx == nullptr) corrupt_frame("zstd could not create a decompression context");
  // Every frame starts from a reset context, as a fresh one would: no
  // dictionary or state of the previous frame carries over.
  size_t rc = ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
  if (!ZSTD_isError(rc) && dictionary != nullptr) rc = ZSTD_DCtx_refDDict(dctx, dictionary->get());
  if (ZSTD_isError(rc)) corrupt_frame(ZSTD_getErrorName(rc));
  std::string out(raw_size, '\0');
  size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), compressed.data(), compressed.size());
  if (ZSTD_isError(n)) corrupt_frame(ZSTD_getErrorName(n));
  if (n != raw_size) {
    corrupt_frame("frame decoded to " + std::to_string(n) + " bytes, recorded size is " + std::to_string(raw_size));
  }
  return out;
}

}  // namespace sorvane::archive
