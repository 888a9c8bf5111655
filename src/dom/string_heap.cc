#include "dom/string_heap.h"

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

Interner::Interner() : slots_(64, 0), seed_(process_hash_seed()) {}

void Interner::grow_slots() {
  std::vector<uint32_t> bigger(slots_.size() * 2, 0);
  size_t mask = bigger.size() - 1;
  StringHeapView v = heap_.view();
  for (uint32_t id = 0; id < v.count(); ++id) {
    size_t i = hash_bytes(v.get(static_cast<uint16_t>(id)), seed_) & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = id + 1;
  }
  slots_ = std::move(bigger);
}

InternResult Interner::intern(std::string_view s, uint32_t cap) {
  size_t mask = slots_.size() - 1;
  size_t i = hash_bytes(s, seed_) & mask;
  StringHeapView v = heap_.view();
  while (slots_[i] != 0) {
    uint16_t id = static_cast<uint16_t>(slots_[i] - 1);
    if (v.get(id) == s) return {true, id, {}};
    i = (i + 1) & mask;
  }
  uint32_t count = v.count();
  if (count >= cap || count >= kMaxStrings) return {false, 0, InternRefusal::kCount};
  if (heap_.bytes.size() + s.size() > kMaxPoolBytes) return {false, 0, InternRefusal::kBytes};
  heap_.bytes.append(s);
  heap_.ends.push_back(static_cast<uint32_t>(heap_.bytes.size()));
  slots_[i] = count + 1;
  // Keep the load at most one half.
  if ((count + 1) * 2 > slots_.size()) grow_slots();
  return {true, static_cast<uint16_t>(count), {}};
}

SymbolTable build_symbol_table(Interner interner) {
  SymbolTable table;
  table.heap = interner.take_heap();
  table.index.resize(table.heap.ends.size());
  std::iota(table.index.begin(), table.index.end(), uint16_t{0});
  StringHeapView v = table.heap.view();
  sort_ids(table.index, [&v](uint16_t a, uint16_t b) { return v.get(a) < v.get(b); });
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
