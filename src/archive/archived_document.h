// ArchivedDomDocument: the 232-byte record of one document inside an archive
// document record. A wide-flag byte, seven zero bytes, then fourteen relative
// vectors over the document's stores in their declaration order (node bytes;
// attribute-value ends, bytes, index; attribute entries, entry index,
// attribute runs; identity ends, bytes, index; class runs; extended-tag
// table, side map; text). Inside an archive the text vector is empty: the
// text lies in the bundle's string frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/format.h"
#include "archive/section_builder.h"
#include "dom/document.h"
#include "dom/dom_view.h"
#include "dom/node_store.h"
#include "dom/string_source.h"

namespace sorvane::archive {

// Narrow node records when the node count allows; every other store stays.
void compact_document(dom::DomDocument& doc);

// (start, end) of every text and comment node whose span is not empty, in
// node order: the only places the frame planner may cut the text.
std::vector<dom::TextSpan> document_text_spans(const dom::DomDocument& doc);

// The position of vector `v`'s field in the record at `record`.
inline size_t archived_vector_field(size_t record, ArchivedVector v) { return record + archived_vector_at(v); }

// Where each of the fourteen arrays was written, in field order.
using ArchivedArrayPositions = std::array<size_t, kArchivedVectorCount>;

// Writes the fourteen arrays in field order, each aligned for its element
// type, side-map entries as node id, identity id and two zero bytes.
ArchivedArrayPositions write_document_arrays(SectionBuilder& out, const dom::DomDocument& doc);

// Fills the 232 bytes at `record_position` (zeroed by begin_root): the wide
// flag and each vector's distance and count.
void resolve_document(SectionBuilder& out, size_t record_position, const dom::DomDocument& doc,
                      const ArchivedArrayPositions& arrays);

// The node store of the record at `record_position` of `bytes`, which passed
// the structural check; borrowed from `bytes`.
dom::NodeStoreView archived_node_store(std::span<const uint8_t> bytes, size_t record_position);

// A view over the record at `record_position` of `bytes`, which passed the
// structural check; its text comes from `text` (the record's own text vector
// is never read). The view borrows `bytes`.
dom::DomView dom_view_from_archived(std::span<const uint8_t> bytes, size_t record_position,
                                    dom::StringSource text);

}  // namespace sorvane::archive
