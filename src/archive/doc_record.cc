/*
 * Reads the fixed fields of a stored document record and checks where a record lies in an archive
 * file. document_blob_checked range-checks the offset and length, then checked_document_record
 * walks the structure. The result is a view holding the root position, from which the accessors
 * read fixed offsets.
 */
#include "archive/doc_record.h"

#include "archive/errors.h"
#include "archive/format.h"
#include "common/le_bytes.h"
#include "archive/rel_layout.h"
#include "archive/structural_check.h"
#include "unicode/unicode.h"

namespace sorvane::archive {

uint32_t key_grapheme_count(std::string_view key) {
  return static_cast<uint32_t>(unicode::grapheme_count(key));
}

std::string_view DocumentRecordView::key() const { return checked_string_at(bytes, root + kRecordKeyAt); }
// Numeric fields are plain little-endian loads at fixed offsets from root. Only the key goes
// through a checked read, since its text lies out of line.
uint16_t DocumentRecordView::grapheme_count() const { return load_u16(bytes.data() + root + kRecordGraphemesAt); }
uint64_t DocumentRecordView::content_hash() const { return load_u64(bytes.data() + root + kRecordHashAt); }
size_t DocumentRecordView::archived_document() const { return root + kRecordDocumentAt; }

Result<DocumentRecordView> checked_document_record(std::span<const uint8_t> bytes) {
  std::optional<size_t> root = checked_root(bytes, RootType::kDocumentRecord);
  if (!root) return archive_error(ArchiveErrorKind::kValidate, std::string(kStructuralFailureText));
  return DocumentRecordView{bytes, *root};
}

Result<DocumentRecordView> document_blob_checked(std::span<const uint8_t> file, uint64_t offset,
                                                 uint64_t length) {
  uint64_t end;
  // Overflow is tested before the range, so a huge offset cannot wrap end back inside the file.
  if (__builtin_add_overflow(offset, length, &end)) {
    return archive_error(ArchiveErrorKind::kValidate, "blob offset/len overflow");
  }
  if (end > file.size()) return archive_error(ArchiveErrorKind::kValidate, "document blob lies outside the file");
  return checked_document_record(file.subspan(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

}  // namespace sorvane::archive
