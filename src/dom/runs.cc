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

bool RunArena::start_run(uint16_t first, uint16_t* start) {
  if (items_.size() >= kMaxRunItems - 1) return false;
  tracked_start_ = -1;
  *start = static_cast<uint16_t>(items_.size());
  items_.push_back(first);
  items_.push_back(kRunEnd);
  return true;
}

namespace {
constexpr size_t kScanRunsUpTo = 32;
}  // namespace

bool RunArena::run_holds(uint16_t start, uint16_t item) {
  // The run being extended is the last one, so it ends at the arena's end.
  auto begin = items_.begin() + start;
  auto end = items_.end() - 1;
  if (static_cast<size_t>(end - begin) <= kScanRunsUpTo) return std::find(begin, end, item) != end;
  if (tracked_start_ != start) {
    if (member_mark_.empty()) member_mark_.assign(size_t{1} << 16, 0);
    ++mark_;
    tracked_start_ = start;
    for (auto it = begin; it != end; ++it) member_mark_[*it] = mark_;
  }
  return member_mark_[item] == mark_;
}

bool RunArena::extend_last_run(uint16_t start, uint16_t item) {
  if (run_holds(start, item)) return true;
  if (items_.size() >= kMaxRunItems) return false;
  items_.back() = item;
  items_.push_back(kRunEnd);
  if (tracked_start_ == start) member_mark_[item] = mark_;
  return true;
}

}  // namespace sorvane::dom
