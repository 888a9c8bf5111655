// Adding documents to an archive open for appending, and the commit.
#include "archive/append.h"

#include <utility>

#include "archive/doc_record.h"
#include "archive/errors.h"
#include "archive/format.h"

namespace sorvane::archive {

Result<bool> writer_add_row(ArchiveAppender& a, std::string key, dom::DomDocument doc, std::optional<MetaRow> row) {
  if (a.broken()) return a.failure_;
  // Everything that can refuse the document runs before any of it is
  // written, so a refusal leaves the appender as it was.
  if (a.meta_ && row) SV_TRY(check_meta_row(a.meta_->schema(), *row));
  if (a.writer_.contains_key(key)) return false;
  SV_TRY(a.writer_.check_room_for_document());
  // The row's size test (string columns below 4 GiB) is part of appending it.
  if (a.meta_) SV_TRY(append_meta_row(*a.meta_, row ? *row : null_meta_row(a.meta_->schema().size())));

  // From here a failure may have left part of the document in the file
  // without the writer counting it; later offsets would be wrong, so the
  // appender refuses everything after it and the old archive stays intact.
  Result<bool> added = writer_add_parsed(a.writer_, prepare_document(std::move(key), std::move(doc)));
  if (!added.ok()) {
    a.failure_ = added.status();
    return a.failure_;
  }
  if (++a.pending_ == kDocumentsPerBundle) {
    a.pending_ = 0;
    if (Status flushed = flush_bundle(a.writer_); !flushed.ok()) {
      a.failure_ = flushed;
      return a.failure_;
    }
  }
  return true;
}

Result<bool> writer_add_with_meta(ArchiveAppender& a, std::string key, dom::DomDocument doc, MetaRow row) {
  if (!a.meta_schema()) {
    return archive_error(ArchiveErrorKind::kValidate, "archive carries no metadata schema; append without meta");
  }
  return writer_add_row(a, std::move(key), std::move(doc), std::move(row));
}

Result<bool> writer_add(ArchiveAppender& a, std::string key, dom::DomDocument doc) {
  return writer_add_row(a, std::move(key), std::move(doc), std::nullopt);
}

Status finish_writer(ArchiveAppender a) {
  // Dropping `a` closes the file, which releases the lock.
  if (a.broken()) return a.failure_;
  if (a.meta_) set_meta_columns(a.writer_, std::move(*a.meta_).finish());
  return finish_archive(std::move(a.writer_));
}

}  // namespace sorvane::archive
