/*
 * Stores attributes as (name, value) entries of 16-bit ids, deduplicated while a document is built
 * and searched by pair once it is finished. The builder interns each value string, then looks up
 * the combined pair key in an open-addressing table with a per-process seed. A new pair gets the
 * next entry id, so ids follow first appearance. finish() moves the entries and interned values
 * into an AttrStore, whose sorted index of entry ids lets find() binary-search for a pair. get()
 * turns an entry back into name and value strings.
 */
#include "dom/attr_store.h"

#include <string>

#include "common/bytes_hash.h"
#include "common/invariant.h"
#include "common/radix_sort.h"
#include "dom/names/names.h"

namespace sorvane::dom {
namespace {

// Name in the high 16 bits and value id in the low 16, so numeric order is by name, then by value;
// name 3 and value 5 give 0x30005.
uint32_t pair_key(uint16_t name, uint16_t value) { return uint32_t{name} << 16 | value; }

std::vector<uint16_t> sorted_entry_ids(const std::vector<AttrEntry>& entries) {
  // Entries are unique pairs, so sorting (pair, id) by the pair orders the ids.
  std::vector<uint64_t> keyed(entries.size());
  for (size_t id = 0; id < keyed.size(); ++id) {
    // The id fills bits 0 to 15 and the pair bits 16 to 47, so the low 16 bits carry the id
    // through the sort.
    keyed[id] = uint64_t{pair_key(entries[id].name, entries[id].value)} << 16 | id;
  }
  std::vector<uint64_t> scratch(keyed.size());
  // The pair is bytes 2..5 of the keyed integer.
  radix_sort<4>(keyed.data(), scratch.data(), keyed.size(),
                [](uint64_t k, size_t d) { return static_cast<uint8_t>(k >> (16 + 8 * d)); });
  std::vector<uint16_t> index(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) index[i] = static_cast<uint16_t>(keyed[i]);
  return index;
}

}  // namespace

AttrStoreView::Attr AttrStoreView::get(uint16_t entry_id, StringHeapView identities) const {
  if (entry_id >= entries.size()) {
    invariant_failed("attribute entry " + std::to_string(entry_id) + " does not exist");
  }
  AttrEntry e = entries[entry_id];
  Attr a{};
  // Names below kAttrNameIdentityBase are known attribute ids; a name at or above it is an offset
  // into the identity heap.
  if (e.name < kAttrNameIdentityBase) {
    if (e.name > attr::kLastKnown) invariant_failed("std name sym is a valid HtmlAttr");
    a.known = true;
    a.known_id = static_cast<uint8_t>(e.name);
    a.name = html_attr_name(a.known_id);
  } else {
    a.name = identities.get(static_cast<uint16_t>(e.name - kAttrNameIdentityBase));
  }
  a.value = values.heap.get(e.value);
  return a;
}

std::optional<uint16_t> AttrStoreView::find(uint16_t name, uint16_t value_id) const {
  uint32_t key = pair_key(name, value_id);
  std::span<const uint16_t> sorted = entry_index();
  size_t lo = 0;
  size_t hi = sorted.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    uint16_t id = sorted[mid];
    // An index entry that points past the entries ends the search with nothing.
    if (id >= entries.size()) return std::nullopt;
    uint32_t k = pair_key(entries[id].name, entries[id].value);
    if (k == key) return id;
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

// The table starts with 256 slots. A slot of 0 is empty, which is why stored slots hold id + 1.
AttrStoreBuilder::AttrStoreBuilder() : slots_(256, 0), seed_(process_hash_seed()) {}

void AttrStoreBuilder::reserve(size_t entries) {
  values_.reserve(entries);
  // Presizes the slots only while the table is still empty, so no live slot ever has to move here.
  if (!entries_.empty()) return;
  size_t slots = slots_.size();
  // The same bound as grow_slots keeps: at most half the slots in use.
  while (slots < entries * 2 && slots < size_t{kMaxAttrEntries} * 2) slots *= 2;
  if (slots != slots_.size()) slots_.assign(slots, 0);
}

void AttrStoreBuilder::grow_slots() {
  std::vector<uint64_t> bigger(slots_.size() * 2, 0);
  size_t mask = bigger.size() - 1;
  for (uint64_t slot : slots_) {
    if (slot == 0) continue;
    // The pair key sits in the slot's upper 32 bits, so rehashing needs no lookup in the entries.
    size_t i = hash_mix(static_cast<uint32_t>(slot >> 32) ^ seed_) & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_ = std::move(bigger);
}

uint32_t AttrStoreBuilder::entry_id(uint16_t name, std::string_view value) {
  InternResult v = values_.intern(value, kMaxAttrValues);
  // A refused value records an error and returns kNone without adding an entry.
  if (!v.ok) {
    error_.record(v.refusal == InternRefusal::kCount ? "attribute value strings exceed 61,184"
                                                     : "attribute value strings exceed 4 GiB");
    return kNone;
  }
  uint32_t key = pair_key(name, v.id);
  size_t mask = slots_.size() - 1;
  size_t i = hash_mix(key ^ seed_) & mask;
  while (slots_[i] != 0) {
    // The low half holds id + 1, so 1 is taken off to give the id.
    if (static_cast<uint32_t>(slots_[i] >> 32) == key) return static_cast<uint32_t>(slots_[i]) - 1;
    i = (i + 1) & mask;
  }
  if (entries_.size() >= kMaxAttrEntries) {
    error_.record("attribute entries exceed 61,184");
    return kNone;
  }
  uint32_t id = static_cast<uint32_t>(entries_.size());
  entries_.push_back(AttrEntry{name, v.id});
  slots_[i] = uint64_t{key} << 32 | (id + 1);
  // Keeps at most half the slots in use: the 129th entry in 256 slots doubles the table to 512.
  if (entries_.size() * 2 > slots_.size()) grow_slots();
  return id;
}

std::span<const uint16_t> AttrStore::entry_index() const {
  return sorted_entries_.get([this] { return sorted_entry_ids(entries); });
}

AttrStore AttrStoreBuilder::finish() {
  AttrStore store;
  store.entries = std::move(entries_);
  store.values = finish_symbol_table(std::move(values_));
  store.runs = runs_.take();
  return store;
}

}  // namespace sorvane::dom
