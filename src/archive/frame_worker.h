// A thread beside an appending writer's caller that compresses each
// document's frames and adds them to the bundle's string block, in document
// order, while the caller goes on to the next document (the record is
// already written). The writer sends a document here only when the block is
// sure to hold it however its frames compress, so the one failure left is
// the compressor's own, which the writer reports at its next add, flush or
// finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/bundle_strings.h"
#include "archive/frames.h"
#include "archive/serial_worker.h"
#include "common/status.h"

namespace sorvane::archive {

class FrameWorker {
 public:
  // Text allowed to wait for compression (a document of more still goes alone).
  static constexpr size_t kMaxWaitingBytes = size_t{16} << 20;

  explicit FrameWorker(FrameCompressor compressor) : compressor_(std::move(compressor)) {}

  // Whether a thread runs beside the caller; without one nothing is gained.
  bool threaded() const { return worker_.threaded(); }

  // Compresses `text` cut at `raw_ends` and adds it to `block`, which must
  // stay in place until drain().
  void submit(std::string text, std::vector<uint32_t> raw_ends, BundleStrings& block);

  // Waits until every document handed over is in its block; the first
  // failure met, then and at every later call.
  Status drain();

 private:
  FrameCompressor compressor_;  // these three belong to the worker's tasks
  CompressedFrames frames_;
  Status failure_;
  SerialWorker worker_{kMaxWaitingBytes};  // last: stops before the rest goes
};

}  // namespace sorvane::archive
