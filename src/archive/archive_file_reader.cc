/*
 * Gives the positioned reader's length and exact reads over a borrowed file, and turns each file
 * failure into a FileRead error whose text follows the chosen Texts mode; a failed length query is
 * reported as a seek.
 */
#include "archive/archive_file_reader.h"

#include <string>

#include "archive/errors.h"
#include "platform/io_error.h"

namespace sorvane::archive {

Result<uint64_t> ArchiveFileReader::length() {
  if (fixed_length_) return *fixed_length_;
  Result<uint64_t> n = file_.length();
  if (!n.ok()) return read_error(true, n.status());
  return n;
}

Status ArchiveFileReader::read_exact(uint64_t offset, std::span<uint8_t> out) {
  Status s = file_.read_exact_at(offset, out);
  if (s.ok()) return s;
  // Only a read that meets the end gets the fixed buffer text. Every other failure keeps the
  // system's message through read_error.
  if (platform::io_error_kind(s) == platform::IoErrorKind::kUnexpectedEof) {
    return archive_error(ArchiveErrorKind::kFileRead, std::string(kFillWholeBuffer));
  }
  return read_error(false, s);
}

Status ArchiveFileReader::read_error(bool seeking, const Status& io) const {
  if (texts_ == Texts::kSystemOnly) return archive_error(ArchiveErrorKind::kFileRead, std::string(io.message()));
  return archive_error(ArchiveErrorKind::kFileRead,
                       io_error_text(seeking ? IoOperation::kSeek : IoOperation::kRead, file_.path(), io.message()));
}

}  // namespace sorvane::archive
