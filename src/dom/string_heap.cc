#include "dom/string_heap.h"

#include <cstring>
#include <numeric>
#include <string>

#include "common/bytes_hash.h"
#include "common/invariant.h"

namespace sorvane::dom {
namespace {

constexpr uint32_t kMaxStrings = 65'535;
constexpr uint64_t kMaxPoolBytes = 0xFFFFFFFFull;

}  // namespace

std::string_view StringHeapView::get(uint16_t id) const {
  if (id >= ends.size()) {
    invariant_failed("string id " + std::to_string(id) + " is outside a pool of " +
                     std::to_string(ends.size()) + " strings");
  }
  uint32_t start = id == 0 ? 0 : ends[id - 1];
  uint32_t end = ends[id];
  if (start > end || end > bytes.size()) {
    invariant_failed("string " + std::to_string(id) + " lies outside its pool");
  }
  return bytes.substr(start, end - start);
}

Interner::Interner() : slots_(256, 0), seed_(process_hash_seed()) {}

void Interner::grow_slots() {
  std::vector<uint64_t> bigger(slots_.size() * 2, 0);
  size_t mask = bigger.size() - 1;
  for (uint64_t slot : slots_) {
    if (slot == 0) continue;
    size_t i = (slot >> 32) & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_ = std::move(bigger);
}

InternResult Interner::intern(std::string_view s, uint32_t cap) {
  uint32_t hash = static_cast<uint32_t>(hash_bytes(s, seed_));
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  const uint32_t* ends = heap_.ends.data();
  const char* bytes = heap_.bytes.data();
  while (slots_[i] != 0) {
    uint64_t slot = slots_[i];
    if (static_cast<uint32_t>(slot >> 32) == hash) {
      // Ids in the table are always inside the pool: no checks needed here.
      uint32_t id = static_cast<uint32_t>(slot) - 1;
      uint32_t start = id == 0 ? 0 : ends[id - 1];
      if (ends[id] - start == s.size() && (s.empty() || std::memcmp(bytes + start, s.data(), s.size()) == 0)) {
        return {true, static_cast<uint16_t>(id), {}};
      }
    }
    i = (i + 1) & mask;
  }
  uint32_t count = static_cast<uint32_t>(heap_.ends.size());
  if (count >= cap || count >= kMaxStrings) return {false, 0, InternRefusal::kCount};
  if (heap_.bytes.size() + s.size() > kMaxPoolBytes) return {false, 0, InternRefusal::kBytes};
  heap_.bytes.append(s);
  heap_.ends.push_back(static_cast<uint32_t>(heap_.bytes.size()));
  slots_[i] = uint64_t{hash} << 32 | (count + 1);
  // Keep the load at most one half.
  if ((count + 1) * 2 > slots_.size()) grow_slots();
  return {true, static_cast<uint16_t>(count), {}};
}

SymbolTable build_symbol_table(Interner interner) {
  SymbolTable table;
  table.heap = interner.take_heap();
  table.index.resize(table.heap.ends.size());
  std::iota(table.index.begin(), table.index.end(), uint16_t{0});
  // Resolve every string once; the sort then compares views only.
  StringHeapView v = table.heap.view();
  std::vector<std::string_view> strings(table.index.size());
  for (uint32_t id = 0; id < strings.size(); ++id) strings[id] = v.get(static_cast<uint16_t>(id));
  sort_ids(table.index, [&strings](uint16_t a, uint16_t b) { return strings[a] < strings[b]; });
  return table;
}

SymbolTableView::Found SymbolTableView::find(std::string_view s) const {
  size_t lo = 0;
  size_t hi = index.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = heap.get(index[mid]).compare(s);
    if (c == 0) return {true, index[mid], 0};
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return {false, 0, static_cast<uint32_t>(lo)};
}

}  // namespace sorvane::dom
