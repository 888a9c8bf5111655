/*
 * Turns a DOM document into an archive record in two passes. write_document_arrays copies the
 * fourteen store arrays into a SectionBuilder, each at its layout's alignment, and returns where
 * each one landed. resolve_document then fills the record with the wide flag and, for each vector,
 * its array position and element count. The arrays must therefore be written before the record is
 * resolved, using positions from the same builder.
 */
#include "archive/archived_document.h"

#include <bit>
#include <string>
#include <string_view>

#include "common/le_bytes.h"
#include "archive/rel_layout.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

using dom::DomDocument;

// The layout table is indexed by the enum's numeric value, so the two orders must match.
const ArrayLayout& layout_of(ArchivedVector v) { return kArchivedVectorLayouts[static_cast<size_t>(v)]; }

// Element counts of the fourteen stores, in field order.
std::array<uint64_t, kArchivedVectorCount> store_counts(const DomDocument& doc) {
  // These are element counts, not byte counts. The order must follow ArchivedVector, so that
  // resolve_document pairs each count with its array. The side map counts entries, though its
  // written array takes 8 bytes per entry.
  return {doc.nodes.bytes().size(),
          doc.attrs.values.heap.ends.size(),
          doc.attrs.values.heap.bytes.size(),
          doc.attrs.values.index().size(),
          doc.attrs.entries.size(),
          doc.attrs.entry_index().size(),
          doc.attrs.runs.size(),
          doc.identities.heap.ends.size(),
          doc.identities.heap.bytes.size(),
          doc.identities.index().size(),
          doc.class_runs.size(),
          doc.ext_tags.table.size(),
          doc.ext_tags.side_map.size(),
          doc.text.size()};
}

std::vector<uint8_t> side_map_bytes(const std::vector<dom::SideMapEntry>& side_map) {
  // The zero fill leaves the last two bytes of each 8-byte entry zero. For example, two entries
  // give 16 bytes: node ids at offsets 0 and 8, identities at 4 and 12.
  std::vector<uint8_t> out(side_map.size() * sizeof(dom::SideMapEntry), 0);
  for (size_t i = 0; i < side_map.size(); ++i) {
    store_u32(out.data() + 8 * i, side_map[i].node);
    store_u16(out.data() + 8 * i + 4, side_map[i].identity);
  }
  return out;
}

// Each overload hands add_array the byte size (count times element size) and the vector's
// alignment, and returns where the array was placed.
template <class T>
size_t put(SectionBuilder& out, std::span<const T> items, ArchivedVector v) {
  return out.add_array(items.data(), items.size() * sizeof(T), layout_of(v).align);
}
template <class T>
size_t put(SectionBuilder& out, const std::vector<T>& items, ArchivedVector v) {
  return out.add_array(items.data(), items.size() * sizeof(T), layout_of(v).align);
}
size_t put(SectionBuilder& out, std::string_view bytes, ArchivedVector v) {
  return out.add_array(bytes.data(), bytes.size(), layout_of(v).align);
}

}  // namespace

void compact_document(DomDocument& doc) { doc.nodes = dom::compact_node_store(std::move(doc.nodes)); }

std::vector<dom::TextSpan> document_text_spans(const DomDocument& doc) { return dom::text_spans(doc.nodes.view()); }

ArchivedArrayPositions write_document_arrays(SectionBuilder& out, const DomDocument& doc) {
  static_assert(std::endian::native == std::endian::little, "store arrays are copied as they lie in memory");
  using V = ArchivedVector;
  ArchivedArrayPositions p{};
  auto at = [&p](V v) -> size_t& { return p[static_cast<size_t>(v)]; };
  at(V::kNodeBytes) = put(out, doc.nodes.bytes(), V::kNodeBytes);
  at(V::kAttrValueEnds) = put(out, doc.attrs.values.heap.ends, V::kAttrValueEnds);
  at(V::kAttrValueBytes) = put(out, doc.attrs.values.heap.bytes, V::kAttrValueBytes);
  at(V::kAttrValueIndex) = put(out, doc.attrs.values.index(), V::kAttrValueIndex);
  at(V::kAttrEntries) = put(out, doc.attrs.entries, V::kAttrEntries);
  at(V::kAttrEntryIndex) = put(out, doc.attrs.entry_index(), V::kAttrEntryIndex);
  at(V::kAttrRuns) = put(out, doc.attrs.runs, V::kAttrRuns);
  at(V::kIdentityEnds) = put(out, doc.identities.heap.ends, V::kIdentityEnds);
  at(V::kIdentityBytes) = put(out, doc.identities.heap.bytes, V::kIdentityBytes);
  at(V::kIdentityIndex) = put(out, doc.identities.index(), V::kIdentityIndex);
  at(V::kClassRuns) = put(out, doc.class_runs, V::kClassRuns);
  at(V::kExtTagTable) = put(out, doc.ext_tags.table, V::kExtTagTable);
  // The side map goes through its explicit little-endian encoding rather than its in-memory bytes.
  at(V::kSideMap) = put(out, side_map_bytes(doc.ext_tags.side_map), V::kSideMap);
  at(V::kText) = put(out, doc.text, V::kText);
  return p;
}

void resolve_document(SectionBuilder& out, size_t record_position, const DomDocument& doc,
                      const ArchivedArrayPositions& arrays) {
  // archived_node_store reads only a byte equal to 1 as wide.
  out.put_u8(record_position + kArchivedWideFlagAt, doc.nodes.wide() ? 1 : 0);
  std::array<uint64_t, kArchivedVectorCount> counts = store_counts(doc);
  for (size_t i = 0; i < kArchivedVectorCount; ++i) {
    out.put_vector(archived_vector_field(record_position, static_cast<ArchivedVector>(i)), arrays[i], counts[i]);
  }
}

}  // namespace sorvane::archive
