// Run arenas: lists of 16-bit items (a node's class names or attribute
// entries), each closed by 0xFFFF, one after another. A node refers to its run
// by the index of the run's first item.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sorvane::dom {

inline constexpr uint16_t kRunEnd = 0xFFFF;
inline constexpr size_t kMaxRunItems = 65'535;  // terminators included

// The items of the run that starts at `start`, up to its terminator; empty
// for kNoRun. A start outside the arena, or a run without a terminator, can
// only come from a damaged document and is a broken invariant.
std::span<const uint16_t> read_run(std::span<const uint16_t> arena, uint16_t start);

// The arena while a document is built. Only the last run can be extended.
class RunArena {
 public:
  // Starts a run holding `first`; its start, or nothing when the arena is full.
  // Inline, as are the short-run paths below: every class list and attribute
  // list of a page passes through them.
  bool start_run(uint16_t first, uint16_t* start) {
    if (items_.size() >= kMaxRunItems - 1) return false;
    tracked_start_ = -1;
    *start = static_cast<uint16_t>(items_.size());
    items_.insert(items_.end(), {first, kRunEnd});
    return true;
  }
  // Adds `item` to the last run unless the run holds it already; false when
  // the arena is full.
  bool extend_last_run(uint16_t start, uint16_t item) {
    if (run_holds(start, item)) return true;
    if (items_.size() >= kMaxRunItems) return false;
    items_.back() = item;
    items_.push_back(kRunEnd);
    if (tracked_start_ == start) member_mark_[item] = mark_;
    return true;
  }

  const std::vector<uint16_t>& items() const { return items_; }
  std::vector<uint16_t> take() { return std::move(items_); }

 private:
  // Runs up to this many items are scanned; longer ones are tracked in member_mark_.
  static constexpr size_t kScanRunsUpTo = 32;
  bool run_holds(uint16_t start, uint16_t item) {
    // The run being extended is the last one, so it ends at the arena's end.
    const uint16_t* begin = items_.data() + start;
    const uint16_t* end = items_.data() + items_.size() - 1;
    if (static_cast<size_t>(end - begin) > kScanRunsUpTo) return long_run_holds(start, item);
    for (const uint16_t* it = begin; it != end; ++it) {
      if (*it == item) return true;
    }
    return false;
  }
  bool long_run_holds(uint16_t start, uint16_t item);

  std::vector<uint16_t> items_;
  // Membership of long runs: member_mark_[item] == mark_ while the tracked
  // run holds item. Short runs are scanned instead, so most documents never
  // allocate this.
  std::vector<uint32_t> member_mark_;
  uint32_t mark_ = 0;
  int32_t tracked_start_ = -1;
};

}  // namespace sorvane::dom
