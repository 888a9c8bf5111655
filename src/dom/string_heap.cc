#include "dom/string_heap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes_hash.h"
#include "common/invariant.h"
#include "common/radix_sort.h"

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

void Interner::reserve(size_t strings) {
  if (!heap_.ends.empty()) return;
  size_t slots = slots_.size();
  // The same bound as grow_slots keeps: at most half the slots in use.
  while (slots < strings * 2 && slots < (size_t{kMaxStrings} + 1) * 2) slots *= 2;
  if (slots != slots_.size()) slots_.assign(slots, 0);
}

uint32_t Interner::find_or_add(std::string_view s, uint32_t cap) {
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
      if (ends[id] - start == s.size() && bytes_equal(bytes + start, s.data(), s.size())) return id;
    }
    i = (i + 1) & mask;
  }
  uint32_t count = static_cast<uint32_t>(heap_.ends.size());
  if (count >= cap || count >= kMaxStrings) return kRefusedCount;
  if (heap_.bytes.size() + s.size() > kMaxPoolBytes) return kRefusedBytes;
  heap_.bytes.append(s);
  heap_.ends.push_back(static_cast<uint32_t>(heap_.bytes.size()));
  slots_[i] = uint64_t{hash} << 32 | (count + 1);
  // Keep the load at most one half.
  if ((count + 1) * 2 > slots_.size()) grow_slots();
  return count;
}

namespace {

// One string while the index is sorted: eight of its bytes from the current
// offset as a big-endian integer (zero past its end), and how many bytes it
// has from that offset, capped at 9 ("more than the key holds").
struct SortItem {
  uint64_t key;
  uint16_t id;
  uint8_t rest;
};

constexpr size_t kKeyBytes = 8;
// Past this offset a group of strings that share all their bytes so far is
// ordered by plain comparison, which bounds the work on hostile input.
constexpr size_t kMaxKeyOffset = 64;

uint64_t big_endian_key(std::string_view s, size_t offset) {
  if (s.size() <= offset) return 0;
  size_t left = s.size() - offset;
  const char* p = s.data() + offset;
  if (left >= kKeyBytes) {
    unsigned char b[kKeyBytes];
    std::memcpy(b, p, kKeyBytes);
    // Compilers turn this into one load and a byte swap.
    return uint64_t{b[0]} << 56 | uint64_t{b[1]} << 48 | uint64_t{b[2]} << 40 | uint64_t{b[3]} << 32 |
           uint64_t{b[4]} << 24 | uint64_t{b[5]} << 16 | uint64_t{b[6]} << 8 | uint64_t{b[7]};
  }
  // A short tail byte by byte: a copy of a variable length would be a call.
  uint64_t key = 0;
  for (size_t i = 0; i < left; ++i) key |= uint64_t{static_cast<uint8_t>(p[i])} << (56 - 8 * i);
  return key;
}

// Below this many strings a comparison sort is cheaper than setting up radix passes.
constexpr size_t kRadixSortFrom = 64;

class IndexSorter {
 public:
  IndexSorter(const StringHeap& heap, size_t count) : heap_(heap), scratch_(count) {}

  // Orders `items` by the bytes from `offset` on, all of them sharing the
  // bytes before it. Ordering by (key, rest) gives bytewise order, shorter
  // first: a zero-padded key ties with a longer string only when the shorter
  // one is its prefix, and then the smaller `rest` comes first. Only strings
  // longer than offset + 8 can tie on both, and those go on to the next key.
  void sort(SortItem* first, SortItem* last, size_t offset) {
    for (SortItem* it = first; it != last; ++it) {
      std::string_view s = string_at(it->id);
      it->key = big_endian_key(s, offset);
      size_t left = s.size() > offset ? s.size() - offset : 0;
      it->rest = static_cast<uint8_t>(std::min<size_t>(left, kKeyBytes + 1));
    }
    size_t n = static_cast<size_t>(last - first);
    if (n >= kRadixSortFrom) {
      // Digit 0 is `rest`, digits 1..8 the key's bytes from the lowest.
      radix_sort<kKeyBytes + 1>(first, scratch_.data(), n, [](const SortItem& item, size_t d) {
        return d == 0 ? item.rest : static_cast<uint8_t>(item.key >> (8 * (d - 1)));
      });
    } else {
      std::sort(first, last, [](const SortItem& a, const SortItem& b) {
        return a.key != b.key ? a.key < b.key : a.rest < b.rest;
      });
    }
    for (SortItem* group = first; group != last;) {
      SortItem* end = group + 1;
      while (end != last && end->key == group->key && end->rest == group->rest) ++end;
      if (end - group > 1) sort_tied(group, end, offset + kKeyBytes);
      group = end;
    }
  }

 private:
  void sort_tied(SortItem* first, SortItem* last, size_t offset) {
    if (offset < kMaxKeyOffset) {
      sort(first, last, offset);
      return;
    }
    std::sort(first, last, [this, offset](const SortItem& a, const SortItem& b) {
      return string_at(a.id).substr(offset) < string_at(b.id).substr(offset);
    });
  }

  // Ids come from the interner, so they are inside the pool.
  std::string_view string_at(uint16_t id) const {
    uint32_t start = id == 0 ? 0 : heap_.ends[id - 1];
    return std::string_view(heap_.bytes).substr(start, heap_.ends[id] - start);
  }

  const StringHeap& heap_;
  std::vector<SortItem> scratch_;  // for the radix passes
};

std::vector<uint16_t> sorted_symbol_ids(const StringHeap& heap) {
  std::vector<SortItem> items(heap.ends.size());
  for (size_t id = 0; id < items.size(); ++id) items[id].id = static_cast<uint16_t>(id);
  IndexSorter(heap, items.size()).sort(items.data(), items.data() + items.size(), 0);
  std::vector<uint16_t> index(items.size());
  for (size_t i = 0; i < items.size(); ++i) index[i] = items[i].id;
  return index;
}

}  // namespace

std::span<const uint16_t> SymbolTable::index() const {
  return sorted_.get([this] { return sorted_symbol_ids(heap); });
}

SymbolTable finish_symbol_table(Interner interner) {
  SymbolTable table;
  table.heap = interner.take_heap();
  return table;
}

SymbolTableView::Found SymbolTableView::find(std::string_view s) const {
  std::span<const uint16_t> sorted = index();
  size_t lo = 0;
  size_t hi = sorted.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = heap.get(sorted[mid]).compare(s);
    if (c == 0) return {true, sorted[mid], 0};
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return {false, 0, static_cast<uint32_t>(lo)};
}

}  // namespace sorvane::dom
