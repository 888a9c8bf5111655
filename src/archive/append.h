// In-place append: new documents stream into an existing archive file after
// its trailer in use, and the commit writes a complete new set of tables and a
// new trailer at the end. Until that trailer is synced to storage the header's
// recovery offset points back at the old trailer, so whatever happens to the
// process or the machine the file opens as the old archive or the new one; the
// next append cuts off the tail an interrupted one left behind.
//
// The file is locked exclusively from the open to the commit or the drop, so a
// second appender, or a fresh build onto the same path, is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive_writer.h"
#include "archive/meta.h"
#include "archive/store_worker.h"
#include "common/result.h"
#include "dom/document.h"

namespace sorvane::archive {

class ArchiveAppender {
 public:
  ArchiveAppender(ArchiveAppender&&) noexcept = default;
  ArchiveAppender& operator=(ArchiveAppender&&) noexcept = default;

  // The archive's schema, or nothing when it has no metadata table.
  const MetaSchema* meta_schema() const { return meta_ ? &meta_->schema() : nullptr; }
  // Old and new documents, those not yet written among them.
  uint64_t document_count() const { return writer_.document_count() + held_count(); }
  bool contains_key(std::string_view key) const { return writer_.contains_key(key); }
  // Set once an add failed after it may have written something; the stored
  // error is then the answer to every later add and to the commit.
  bool broken() const { return !failure_.ok(); }

  // Lower the limits so tests reach them without billions of documents or
  // 4 GiB of metadata text.
  void set_document_limit_for_testing(uint64_t limit) { writer_.set_document_limit_for_testing(limit); }
  void set_meta_string_limit_for_testing(uint64_t limit) {
    if (meta_) meta_->set_string_data_limit_for_testing(limit);
  }
  // Writes every document added so far, waiting until each is stored, as
  // the commit does first; so tests choose where a failure surfaces.
  Status write_all_for_testing();

 private:
  ArchiveAppender(ArchiveWriter writer, std::optional<MetaTableBuilder> meta)
      : writer_(std::move(writer)), meta_(std::move(meta)) {}

  // Documents added and not yet written.
  uint64_t held_count() const { return store_ ? store_->count() : 0; }

  ArchiveWriter writer_;
  std::optional<MetaTableBuilder> meta_;
  uint64_t pending_ = 0;  // documents written since this appender last closed a bundle
  Status failure_;
  // The documents added and not yet written, stored beside the caller; made
  // at the first document.
  OwnedStoreWorker store_;

  friend Result<ArchiveAppender> append_archive_open(const std::string& path);
  friend Result<bool> writer_add_row(ArchiveAppender& appender, std::string key, dom::DomDocument doc,
                                     std::optional<MetaRow> row);
  friend Status finish_writer(ArchiveAppender appender);
  friend Status write_stored_documents(ArchiveAppender& appender, bool wait);
};

// Opens the archive at `path` for appending. Reads only, until the archive
// is known good: open for writing without creating (FileWrite "failed to open
// file `{}`"), the exclusive lock (FileWrite), then the check that the path
// still names the locked file (another file renamed there meanwhile is opened
// afresh, a few times at most, then FileWrite), the header and trailer
// (FileRead, Header, Validate), the trailer in use chosen by the reader's own
// open with all its table checks (Validate), the tables loaded (Deserialize),
// all through the one locked handle.
// Then the trailer's offset is stored as the header's recovery offset (Validate
// for 2^48 or more) and synced, and the file is cut right after that trailer
// (FileWrite). The appender holds the old documents' keys and, with a
// metadata table, its rows.
Result<ArchiveAppender> append_archive_open(const std::string& path);

// Adds a document with an optional metadata row, in this order: the row
// checked against the schema (Validate, nothing recorded); a key already in
// the archive drops document and row (false); the add that would make the
// archive hold 2^32 documents refused (Serialize); the row's size test
// (Validate); only then the document written. Without a row, an archive with a
// schema gets the all-null row. A bundle is closed after every 1000 documents
// added. Any failure after that point breaks the appender.
Result<bool> writer_add_row(ArchiveAppender& appender, std::string key, dom::DomDocument doc,
                            std::optional<MetaRow> row);
// writer_add_row with a row; Validate "archive carries no metadata schema;
// append without meta" when the archive has none.
Result<bool> writer_add_with_meta(ArchiveAppender& appender, std::string key, dom::DomDocument doc, MetaRow row);
// writer_add_row without a row.
Result<bool> writer_add(ArchiveAppender& appender, std::string key, dom::DomDocument doc);

// Commits: the metadata table of old and new rows, the last bundle and the
// new tables synced, the trailer written and synced, the header's recovery
// offset cleared and synced, the file closed (and so unlocked). A broken
// appender gives its stored error and commits nothing. On any failure the
// file is closed and the old archive stays what readers see.
Status finish_writer(ArchiveAppender appender);

}  // namespace sorvane::archive
