/*
 * Reads the doc table and bundle table sections through views that check the root and entry array
 * once, then read each entry's fields at fixed offsets. The load functions copy every entry into
 * owned vectors and turn a section that fails the check into a Deserialize error.
 */
#include "archive/errors.h"
#include "archive/format.h"
#include "common/le_bytes.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "archive/tables.h"
#include "common/invariant.h"

namespace sorvane::archive {
namespace {

// Every structural failure carries the same fixed text; only the kind differs.
Status structural_failure(ArchiveErrorKind kind) { return archive_error(kind, std::string(kStructuralFailureText)); }

}  // namespace

// On a failed root check the view is left untouched and false is returned; otherwise it keeps the
// section and the entry array's offset and count for entry_at.
bool EntryArray::locate(std::span<const uint8_t> section, RootType root_type, size_t entry_size) {
  std::optional<size_t> root = checked_root(section, root_type);
  if (!root) return false;
  bytes_ = section;
  ArrayAt a = checked_array_at(section, *root, entry_size);
  array_ = a.offset;
  count_ = a.count;
  return true;
}

// An index past the count is an invariant failure, not an error status. For example, entry 2 of a
// doc table whose array starts at 16 lies at 16 + 2 * 48 = 112.
size_t EntryArray::entry_at(uint64_t i, size_t entry_size, const char* what) const {
  if (i >= count_) invariant_failed(std::string(what) + " entry " + std::to_string(i) + " does not exist");
  return array_ + static_cast<size_t>(i) * entry_size;
}

std::optional<DocTableView> DocTableView::check(std::span<const uint8_t> section) {
  DocTableView v;
  if (!v.locate(section, RootType::kDocTable, kDocEntrySize)) return std::nullopt;
  return v;
}

DocEntryRef DocTableView::entry(uint64_t i) const {
  size_t at = entry_at(i, kDocEntrySize, "doc table");
  const uint8_t* p = bytes_.data() + at;
  // Only the key goes through a checked read; the numeric fields are loaded straight from the
  // entry's bytes.
  return {checked_string_at(bytes_, at + kDocEntryKeyAt), load_u16(p + kDocEntryGraphemesAt),
          load_u64(p + kDocEntryHashAt), load_u64(p + kDocEntryOffsetAt), load_u64(p + kDocEntryLengthAt)};
}

std::optional<BundleTableView> BundleTableView::check(std::span<const uint8_t> section) {
  BundleTableView v;
  if (!v.locate(section, RootType::kBundleTable, kBundleEntrySize)) return std::nullopt;
  return v;
}

BundleEntry BundleTableView::entry(uint64_t i) const {
  const uint8_t* p = bytes_.data() + entry_at(i, kBundleEntrySize, "bundle table");
  return {load_u32(p + kBundleEntryFirstAt), load_u32(p + kBundleEntryCountAt), load_u64(p + kBundleEntryOffsetAt),
          load_u64(p + kBundleEntryLengthAt)};
}

Result<std::vector<DocEntry>> load_doc_table(std::span<const uint8_t> section) {
  std::optional<DocTableView> table = DocTableView::check(section);
  if (!table) return structural_failure(ArchiveErrorKind::kDeserialize);
  std::vector<DocEntry> out;
  // The count comes from the checked array, so the reserve matches the loop exactly.
  out.reserve(static_cast<size_t>(table->size()));
  for (uint64_t i = 0; i < table->size(); ++i) {
    DocEntryRef e = table->entry(i);
    // The key is copied into a std::string so the result outlives the mapped section.
    out.push_back({std::string(e.key), e.grapheme_count, e.content_hash, e.record_offset, e.record_length});
  }
  return out;
}

Result<std::vector<BundleEntry>> load_bundle_table(std::span<const uint8_t> section) {
  std::optional<BundleTableView> table = BundleTableView::check(section);
  if (!table) return structural_failure(ArchiveErrorKind::kDeserialize);
  std::vector<BundleEntry> out;
  out.reserve(static_cast<size_t>(table->size()));
  for (uint64_t i = 0; i < table->size(); ++i) out.push_back(table->entry(i));
  return out;
}

}  // namespace sorvane::archive
