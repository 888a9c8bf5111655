// The framed text of one archived document: its frames in the bundle's string
// block, each decoded at most once into a cell that lives with the cells'
// holder (an opened document, or a scan over a whole bundle).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/frames.h"
#include "dom/node_store.h"
#include "dom/string_source.h"

namespace sorvane::archive {

// Decode-once cells. The first thread to need a cell fills it while others
// that need a cell of the same holder wait; once filled, reads take no lock.
// A fill that throws leaves the cell empty, so the next read tries again.
class FrameCells {
 public:
  explicit FrameCells(size_t count) : cells_(std::make_unique<Cell[]>(count)), count_(count) {}

  size_t size() const { return count_; }
  bool filled(size_t i) const { return cell(i).ready.load(std::memory_order_acquire); }
  // How many fills have run: each cell is filled at most once.
  size_t fills() const { return fills_.load(std::memory_order_relaxed); }

  template <class Fill>
  std::string_view get(size_t i, Fill fill) const {
    Cell& c = cell(i);
    if (!c.ready.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!c.ready.load(std::memory_order_relaxed)) {
        c.bytes = fill();
        fills_.fetch_add(1, std::memory_order_relaxed);
        c.ready.store(true, std::memory_order_release);
      }
    }
    return c.bytes;
  }

 private:
  struct Cell {
    std::atomic<bool> ready{false};
    std::string bytes;
  };
  Cell& cell(size_t i) const;

  std::unique_ptr<Cell[]> cells_;
  size_t count_;
  mutable std::mutex mutex_;
  mutable std::atomic<size_t> fills_{0};
};

// What a framed source needs; everything is borrowed from its holder.
struct FramedTextParts {
  std::span<const uint8_t> bundle_text;   // the block's compressed bytes
  std::span<const uint32_t> comp_ends;    // this document's frames: frames + 1 values
  std::span<const uint32_t> raw_ends;     // the same span of raw ends
  const DecompressionDictionary* dictionary = nullptr;
  const FrameCells* cells = nullptr;
  size_t first_cell = 0;  // the cell of this document's first frame
  // The document's node records. Its frames may hold no more text than they
  // reference, so that the string table cannot make a read of a short text
  // decode gigabytes. Nothing only where a test reads a block without its
  // documents.
  std::optional<dom::NodeStoreView> nodes;
};

class FramedDocumentText final : public dom::FramedText {
 public:
  explicit FramedDocumentText(const FramedTextParts& parts);

  std::string_view get(uint32_t start, uint32_t end) const override;
  std::string to_contiguous() const override;

  size_t frame_count() const { return parts_.comp_ends.size() - 1; }
  uint32_t text_length() const { return total_; }

 private:
  std::string_view frame(size_t d) const;
  size_t frame_holding(uint32_t shifted_start) const;
  // Refuses frame d, before it is decoded, when it ends past the text the
  // node records reference. Runs inside a cell fill, so under its lock.
  void check_referenced(size_t d) const;

  FramedTextParts parts_;
  uint32_t base_;
  uint32_t total_;
  mutable std::optional<uint32_t> referenced_;  // found on the first fill
};

}  // namespace sorvane::archive
