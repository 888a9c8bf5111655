// Adding documents to an archive open for appending, and the commit.
#include "archive/append.h"

#include <utility>

#include "archive/doc_record.h"
#include "archive/errors.h"
#include "archive/format.h"

namespace sorvane::archive {

// Writes the documents handed over that are stored, in order: those stored
// already, or with `wait` all of them. A failure may have left part of a
// document in the file without the writer counting it; later offsets would
// be wrong, so the appender refuses everything after it and the old archive
// stays intact.
Status write_stored_documents(ArchiveAppender& a, bool wait) {
  while (a.held_count() != 0) {
    std::unique_ptr<StoredDocument> doc;
    try {
      doc = wait ? a.store_->take() : a.store_->take_if_stored();
    } catch (...) {
      // The document is lost: nothing may be committed without it.
      a.failure_ = archive_error(ArchiveErrorKind::kSerialize, "a document could not be stored");
      throw;
    }
    if (!doc) break;
    Status written = writer_write_admitted(a.writer_, *doc);
    if (written.ok() && ++a.pending_ == kDocumentsPerBundle) {
      a.pending_ = 0;
      written = flush_bundle(a.writer_);
    }
    if (!written.ok()) {
      a.failure_ = written;
      return written;
    }
  }
  return Status::ok_status();
}

Status ArchiveAppender::write_all_for_testing() {
  if (broken()) return failure_;
  return write_stored_documents(*this, true);
}

Result<bool> writer_add_row(ArchiveAppender& a, std::string key, dom::DomDocument doc, std::optional<MetaRow> row) {
  if (a.broken()) return a.failure_;
  // Everything that can refuse the document runs before it is handed over,
  // so a refusal leaves the appender as it was.
  if (a.meta_ && row) SV_TRY(check_meta_row(a.meta_->schema(), *row));
  if (a.writer_.contains_key(key)) return false;
  SV_TRY(a.writer_.check_room_for_document(a.held_count()));
  // The row's size test (string columns below 4 GiB) is part of appending it.
  if (a.meta_) SV_TRY(append_meta_row(*a.meta_, row ? *row : null_meta_row(a.meta_->schema().size())));

  a.writer_.admit_key(key);
  if (!a.store_) a.store_ = make_store_worker(StoreWorker::kMaxWaitingBytes, a.writer_.dictionary());
  a.store_->add(std::move(key), std::move(doc));
  SV_TRY(write_stored_documents(a, false));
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
  SV_TRY(write_stored_documents(a, true));
  if (a.meta_) set_meta_columns(a.writer_, std::move(*a.meta_).finish());
  return finish_archive(std::move(a.writer_));
}

}  // namespace sorvane::archive
