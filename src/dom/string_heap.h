// Interned string pools. While a document is built each pool is an Interner
// handing out dense 16-bit ids in first-seen order; when it is finished it
// becomes a SymbolTable: the pool plus an index of ids sorted by bytes
// (plain bytewise order, shorter first on a common prefix), built on first
// need. Pool and index are written into archives, so their layout is a file
// format.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dom/lazy_index.h"

namespace sorvane::dom {

// Read access to a pool, owned or borrowed: string i is
// bytes[end(i - 1), end(i)) with end(-1) = 0.
struct StringHeapView {
  std::span<const uint32_t> ends;
  std::string_view bytes;

  uint32_t count() const { return static_cast<uint32_t>(ends.size()); }
  // An id past the count, or ends that leave the bytes, are broken invariants.
  std::string_view get(uint16_t id) const;
};

struct StringHeap {
  std::vector<uint32_t> ends;
  std::string bytes;

  StringHeapView view() const { return {ends, bytes}; }
};

// Why an interner refused a new string.
enum class InternRefusal : uint8_t {
  kCount,  // the caller's cap or 65,535 strings reached
  kBytes,  // the pool's bytes would pass what 32-bit end offsets can address
};

struct InternResult {
  bool ok;
  uint16_t id;            // when ok
  InternRefusal refusal;  // when not ok
};

class Interner {
 public:
  Interner();

  // The id of `s`, interning it when new. A string already held is found
  // even when the pool is full; a new one is refused at `cap` strings.
  // Inline so that callers get the result in registers.
  InternResult intern(std::string_view s, uint32_t cap) {
    uint32_t r = find_or_add(s, cap);
    if (r <= 0xFFFF) return {true, static_cast<uint16_t>(r), InternRefusal::kCount};
    return {false, 0, r == kRefusedCount ? InternRefusal::kCount : InternRefusal::kBytes};
  }
  // Sizes the hash table for about `strings` strings up front, so that
  // filling it needs no rehashing. Only before the first string.
  void reserve(size_t strings);

  uint32_t count() const { return heap_.view().count(); }
  const StringHeap& heap() const { return heap_; }
  StringHeap take_heap() { return std::move(heap_); }

 private:
  static constexpr uint32_t kRefusedCount = 0x10000;
  static constexpr uint32_t kRefusedBytes = 0x10001;

  // The id of `s`, or kRefusedCount / kRefusedBytes.
  uint32_t find_or_add(std::string_view s, uint32_t cap);
  void grow_slots();

  StringHeap heap_;
  // Open addressing: a slot holds the string's hash in its high 32 bits and
  // id + 1 in its low bits; 0 is empty. The hash bits spare most byte compares.
  std::vector<uint64_t> slots_;
  uint64_t seed_;
};

struct SymbolTable;

// Read access to a finished table, owned or borrowed. A borrowed table (an
// archived one) has its index stored; an owned one makes it on first need.
struct SymbolTableView {
  StringHeapView heap;
  std::span<const uint16_t> stored_index;  // unused when `owner` is set
  const SymbolTable* owner = nullptr;

  std::span<const uint16_t> index() const;

  struct Found {
    bool found;
    uint16_t id;        // when found
    uint32_t position;  // when not: where the bytes would be inserted into the index
  };
  Found find(std::string_view s) const;
};

// The heap must not change once the index may have been built.
struct SymbolTable {
  StringHeap heap;

  // Ids sorted by bytes; built by the first caller, from any thread.
  std::span<const uint16_t> index() const;
  bool index_built() const { return sorted_.built(); }
  // Builds no index: `find` on the view asks for it.
  SymbolTableView view() const { return {heap.view(), {}, this}; }

 private:
  LazyIndex sorted_;
};

inline std::span<const uint16_t> SymbolTableView::index() const { return owner ? owner->index() : stored_index; }

// The interner's pool as a table whose index is made on first need.
SymbolTable finish_symbol_table(Interner interner);

}  // namespace sorvane::dom
