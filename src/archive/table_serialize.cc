/*
 * Serialises the doc table, the bundle table and the sort index into sections. Each table reserves
 * its entry array, fills each entry at its position, then writes a root whose one field is a
 * vector of that array. Document keys are added before the array, so their text lies before it, as
 * the structural check requires. sort_doc_order supplies the index order, which
 * serialize_sort_index stores as-is.
 */
#include "archive/tables.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "archive/format.h"
#include "archive/section_builder.h"

namespace sorvane::archive {
namespace {

constexpr size_t kInsertionSortUpTo = 20;

// An array of `count` entries of `entry_size` bytes, entry i written at its
// position `at` by `put_entry(at, i)`; gives the array's position.
template <class PutEntry>
size_t put_entry_array(SectionBuilder& out, size_t count, size_t entry_size, PutEntry put_entry) {
  // The array is reserved whole first, so each entry's position is the array position plus i times
  // entry_size.
  size_t array = out.reserve(count * entry_size, kSectionAlign);
  for (size_t i = 0; i < count; ++i) put_entry(array + i * entry_size, i);
  return array;
}

// Every table ends alike: a root whose one field is the vector of its entries.
std::vector<uint8_t> finish_table(SectionBuilder& out, size_t array, size_t count) {
  // The root is written last so that it ends the section, which is where checked_root looks for
  // it.
  size_t root = out.begin_root(kTableRootSize);
  out.put_vector(root, array, count);
  return std::move(out).finish();
}

}  // namespace

Result<std::vector<uint8_t>> serialize_doc_table(std::span<const DocEntry> entries) {
  SectionBuilder out;
  std::vector<PlacedString> keys;
  keys.reserve(entries.size());
  // A key that cannot be added ends the serialisation with its error before any entry is written.
  for (const DocEntry& e : entries) {
    SV_ASSIGN_OR_RETURN(PlacedString key, out.add_string_text(e.key));
    keys.push_back(key);
  }
  size_t array = put_entry_array(out, entries.size(), kDocEntrySize, [&](size_t at, size_t i) {
    out.put_string(at + kDocEntryKeyAt, keys[i]);
    out.put_u16(at + kDocEntryGraphemesAt, entries[i].grapheme_count);
    out.put_u64(at + kDocEntryHashAt, entries[i].content_hash);
    out.put_u64(at + kDocEntryOffsetAt, entries[i].record_offset);
    out.put_u64(at + kDocEntryLengthAt, entries[i].record_length);
  });
  return finish_table(out, array, entries.size());
}

Result<std::vector<uint8_t>> serialize_bundle_table(std::span<const BundleEntry> entries) {
  SectionBuilder out;
  size_t array = put_entry_array(out, entries.size(), kBundleEntrySize, [&](size_t at, size_t i) {
    out.put_u32(at + kBundleEntryFirstAt, entries[i].first_doc);
    out.put_u32(at + kBundleEntryCountAt, entries[i].doc_count);
    out.put_u64(at + kBundleEntryOffsetAt, entries[i].block_offset);
    out.put_u64(at + kBundleEntryLengthAt, entries[i].block_length);
  });
  return finish_table(out, array, entries.size());
}

std::vector<uint32_t> sort_doc_order(std::span<const DocEntry> entries) {
  // The document count must fit in 32 bits, since the indices are stored as uint32_t.
  uint32_t n = static_cast<uint32_t>(entries.size());
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  auto less = [entries](uint32_t a, uint32_t b) {
    const DocEntry& x = entries[a];
    const DocEntry& y = entries[b];
    return key_order_less(x.grapheme_count, x.key, y.grapheme_count, y.key);
  };
  // Up to 20 entries use insertion sort, which is stable because an item moves only while it is
  // strictly less than its predecessor. For example, (1,"b"), (1,"a"), (0,"z") sort to order 2, 1,
  // 0.
  if (order.size() <= kInsertionSortUpTo) {
    for (size_t i = 1; i < order.size(); ++i) {
      uint32_t item = order[i];
      size_t j = i;
      for (; j > 0 && less(item, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = item;
    }
  } else {
    // stable_sort keeps entries with equal keys in document index order, matching the insertion
    // sort's result.
    std::stable_sort(order.begin(), order.end(), less);
  }
  return order;
}

Result<std::vector<uint8_t>> serialize_sort_index(std::span<const uint32_t> order) {
  SectionBuilder out;
  // The array holds the document indices as they are, in key order.
  size_t array = out.add_array(order);
  return finish_table(out, array, order.size());
}

}  // namespace sorvane::archive
