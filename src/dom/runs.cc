/*
 * read_run slices a run up to its terminator; long_run_holds tests a long last run against
 * per-item marks, rebuilt only when the tracked start changes.
 */
#include "dom/runs.h"

#include <algorithm>
#include <string>

#include "common/invariant.h"

namespace sorvane::dom {

std::span<const uint16_t> read_run(std::span<const uint16_t> arena, uint16_t start) {
  if (start == kRunEnd) return {};
  if (start >= arena.size()) {
    invariant_failed("run start " + std::to_string(start) + " is outside an arena of " +
                     std::to_string(arena.size()) + " items");
  }
  auto begin = arena.begin() + start;
  auto end = std::find(begin, arena.end(), kRunEnd);
  if (end == arena.end()) invariant_failed("run at " + std::to_string(start) + " has no end");
  return {begin, end};
}

bool RunArena::long_run_holds(uint16_t start, uint16_t item) {
  if (tracked_start_ != start) {
    if (member_mark_.empty()) member_mark_.assign(size_t{1} << 16, 0);
    // A new mark voids old stamps without clearing 65,536 entries.
    ++mark_;
    tracked_start_ = start;
    // Stops before the arena's final terminator, as the tracked run is last.
    for (size_t i = start; i + 1 < items_.size(); ++i) member_mark_[items_[i]] = mark_;
  }
  return member_mark_[item] == mark_;
}

}  // namespace sorvane::dom
