/*
 * Reads an archived document record back as borrowed views, copying nothing. Each store vector is
 * resolved through checked_span_at at its field and typed to the element the DOM view expects. The
 * node store's width comes from the record's flag byte. The views are only valid while the bytes
 * live.
 */
#include "archive/archived_document.h"

#include "archive/rel_layout.h"
#include "common/invariant.h"

namespace sorvane::archive {

namespace {

void require_record(std::span<const uint8_t> bytes, size_t record_position) {
  // The position is checked before the subtraction so that the subtraction cannot wrap. For
  // example, 100 bytes with a record at 0 fail, since 232 bytes do not fit.
  if (record_position > bytes.size() || bytes.size() - record_position < kArchivedDocumentSize) {
    invariant_failed("archived document record lies outside its checked range");
  }
}

}  // namespace

dom::NodeStoreView archived_node_store(std::span<const uint8_t> bytes, size_t record_position) {
  require_record(bytes, record_position);
  std::span<const uint8_t> nodes =
      checked_span_at<uint8_t>(bytes, archived_vector_field(record_position, ArchivedVector::kNodeBytes));
  // Any flag value other than 1 means narrow records.
  bool wide = bytes[record_position + kArchivedWideFlagAt] == 1;
  return dom::NodeStoreView(nodes.data(), nodes.size(), wide);
}

dom::DomView dom_view_from_archived(std::span<const uint8_t> bytes, size_t record_position,
                                    dom::StringSource text) {
  require_record(bytes, record_position);
  using V = ArchivedVector;
  auto span16 = [&](V v) { return checked_span_at<uint16_t>(bytes, archived_vector_field(record_position, v)); };
  auto span32 = [&](V v) { return checked_span_at<uint32_t>(bytes, archived_vector_field(record_position, v)); };
  auto chars = [&](V v) {
    std::span<const char> s = checked_span_at<char>(bytes, archived_vector_field(record_position, v));
    return std::string_view(s.data(), s.size());
  };

  dom::DomView view;
  view.attr_values = {{span32(V::kAttrValueEnds), chars(V::kAttrValueBytes)}, span16(V::kAttrValueIndex)};
  view.attr_entries = checked_span_at<dom::AttrEntry>(bytes, archived_vector_field(record_position, V::kAttrEntries));
  view.attr_stored_entry_index = span16(V::kAttrEntryIndex);
  view.attr_runs = span16(V::kAttrRuns);
  view.identities = {{span32(V::kIdentityEnds), chars(V::kIdentityBytes)}, span16(V::kIdentityIndex)};
  view.class_runs = span16(V::kClassRuns);
  view.ext_tags = {span16(V::kExtTagTable),
                   checked_span_at<dom::SideMapEntry>(bytes, archived_vector_field(record_position, V::kSideMap))};
  // This call repeats the range check already made above.
  view.nodes = archived_node_store(bytes, record_position);
  view.text = text;
  return view;
}

}  // namespace sorvane::archive
