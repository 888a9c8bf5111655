// Attribute entries: each distinct (name, value) pair of a document is kept
// once and elements list entry ids in their attribute runs.
//
// Entry name: below 256 an HtmlAttr id; 256 + identity id for a name the
// attribute table lacks. Entry value: an id of the attribute-value table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dom/runs.h"
#include "dom/string_heap.h"

namespace sorvane::dom {

inline constexpr uint32_t kMaxAttrValues = 61'184;
inline constexpr uint32_t kMaxAttrEntries = 61'184;
inline constexpr uint16_t kAttrNameIdentityBase = 256;

struct AttrEntry {
  uint16_t name;
  uint16_t value;
};
static_assert(sizeof(AttrEntry) == 4);

// The first limit an attribute store met while building, or none.
class ErrorSlot {
 public:
  void record(std::string_view message) {
    if (message_.empty()) message_ = message;
  }
  bool empty() const { return message_.empty(); }
  std::string_view message() const { return message_; }

 private:
  std::string_view message_;  // always a static text
};

struct AttrStore;

// Read access to a finished store, owned or borrowed. As with symbol tables,
// a borrowed store has its entry index stored and an owned one makes it on
// first need.
struct AttrStoreView {
  SymbolTableView values;
  std::span<const AttrEntry> entries;
  std::span<const uint16_t> stored_entry_index;  // unused when `owner` is set
  std::span<const uint16_t> runs;
  const AttrStore* owner = nullptr;

  struct Attr {
    bool known;         // name is an HtmlAttr id
    uint8_t known_id;   // when known
    std::string_view name;  // the identity string, when not known
    std::string_view value;
  };
  Attr get(uint16_t entry_id, StringHeapView identities) const;
  std::optional<uint16_t> find(uint16_t name, uint16_t value_id) const;
  std::span<const uint16_t> entry_index() const;
};

// The entries must not change once the index may have been built.
struct AttrStore {
  SymbolTable values;
  std::vector<AttrEntry> entries;
  std::vector<uint16_t> runs;

  // Entry ids sorted by (name, value); built by the first caller, from any thread.
  std::span<const uint16_t> entry_index() const;
  bool entry_index_built() const { return sorted_entries_.built(); }

 private:
  LazyIndex sorted_entries_;
};

inline std::span<const uint16_t> AttrStoreView::entry_index() const {
  return owner ? owner->entry_index() : stored_entry_index;
}

// Builds no index.
inline AttrStoreView view_of(const AttrStore& s) { return {s.values.view(), s.entries, {}, s.runs, &s}; }

class AttrStoreBuilder {
 public:
  AttrStoreBuilder();

  // The entry id of (name, value), made when new; nothing when a limit was hit
  // (recorded in the error slot).
  std::optional<uint16_t> intern_entry(uint16_t name, std::string_view value) {
    return as_optional(entry_id(name, value));
  }
  // Starts a run with the entry (name, value); its start or nothing.
  std::optional<uint16_t> start_run(uint16_t name, std::string_view value) {
    return as_optional(run_start(name, value));
  }
  // Adds the entry (name, value) to the open run at `start`.
  void push_entry(uint16_t start, uint16_t name, std::string_view value) {
    uint32_t entry = entry_id(name, value);
    if (entry == kNone) return;
    if (!runs_.extend_last_run(start, static_cast<uint16_t>(entry))) error_.record(kRunLimit);
  }

  // Sizes the hash tables for about `entries` distinct entries (and as many
  // values), so that filling them needs no rehashing. Only before the first entry.
  void reserve(size_t entries);

  const ErrorSlot& error() const { return error_; }
  AttrStore finish();

 private:
  // The out-of-line halves of intern_entry and start_run answer a plain
  // integer, kNone for nothing: an optional built across a call costs a
  // store and a reload on the hottest path of the parse.
  static constexpr uint32_t kNone = 0x10000;
  static std::optional<uint16_t> as_optional(uint32_t v) {
    if (v == kNone) return std::nullopt;
    return static_cast<uint16_t>(v);
  }
  static constexpr std::string_view kRunLimit = "attribute lists exceed 65,535 arena entries";
  uint32_t entry_id(uint16_t name, std::string_view value);
  uint32_t run_start(uint16_t name, std::string_view value) {
    uint32_t entry = entry_id(name, value);
    if (entry == kNone) return kNone;
    uint16_t start;
    if (!runs_.start_run(static_cast<uint16_t>(entry), &start)) {
      error_.record(kRunLimit);
      return 0;
    }
    return start;
  }
  void grow_slots();

  Interner values_;
  std::vector<AttrEntry> entries_;
  // Open addressing over entries: the pair key in the high 32 bits and
  // id + 1 in the low ones, 0 empty; a probe reads no entry.
  std::vector<uint64_t> slots_;
  RunArena runs_;
  ErrorSlot error_;
  uint64_t seed_;
};

}  // namespace sorvane::dom
