/*
 * Queues each document's frame compression on a serial worker and keeps the first failure, which
 * drain() reports after every queued task has finished.
 */
#include "archive/frame_worker.h"

#include <utility>

namespace sorvane::archive {

void FrameWorker::submit(std::string text, std::vector<uint32_t> raw_ends, BundleStrings& block) {
  const size_t weight = text.size();
  // Weighted by text size, which counts against the worker's limit on waiting bytes; block is
  // captured by reference.
  worker_.submit(weight, [this, text = std::move(text), raw_ends = std::move(raw_ends), &block] {
    // Once one task fails, later tasks do nothing, so failure_ keeps the first error.
    if (!failure_.ok()) return;
    failure_ = compress_frames_into(compressor_, text, raw_ends, frames_);
    if (failure_.ok()) failure_ = append_document_strings(block, frames_.bytes, frames_.comp_ends, raw_ends);
  });
}

Status FrameWorker::drain() {
  worker_.drain();
  return failure_;
}

}  // namespace sorvane::archive
