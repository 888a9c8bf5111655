/*
 * Collects documents for a new archive in memory, then writes them out. Every admission goes
 * through builder_add_row, which drops repeated keys, appends the metadata row when a schema is
 * declared, and hands the document to a store worker made on first use. write_new_archive consumes
 * the builder: metadata columns first, then the stored documents, cut into bundles of
 * kDocumentsPerBundle.
 */
#include "archive/buffered_builder.h"

#include <utility>

#include "archive/archive_writer.h"
#include "archive/errors.h"
#include "common/invariant.h"

namespace sorvane::archive {

Status set_meta_schema(BufferedBuilder& builder, MetaSchema schema) {
  // pending_count reads the store worker, so the schema is frozen once one document is stored;
  // before that, a second call replaces the earlier column builder.
  if (builder.pending_count() != 0) {
    return archive_error(ArchiveErrorKind::kValidate, "metadata schema must be declared before the first document");
  }
  builder.meta_.emplace(new_meta_builder(std::move(schema)));
  return Status::ok_status();
}

Status builder_add_row(BufferedBuilder& builder, std::string key, dom::DomDocument doc,
                       std::optional<MetaRow> row) {
  // The key is recorded before anything else. A duplicate returns ok without touching the row, so
  // the first document under a key wins.
  auto [slot, inserted] = builder.keys_.insert(key);
  if (!inserted) return Status::ok_status();
  if (builder.meta_ && row) {
    Status appended = append_meta_row(*builder.meta_, *row);
    if (!appended.ok()) {
      // Undoing the insert leaves the key free, so a later add under it with a valid row can still
      // succeed.
      builder.keys_.erase(slot);
      return appended;
    }
  }
  if (!builder.store_) builder.store_ = make_store_worker();
  builder.store_->add(std::move(key), std::move(doc));
  return Status::ok_status();
}

Status builder_add_with_meta(BufferedBuilder& builder, std::string key, dom::DomDocument doc, MetaRow row) {
  if (builder.meta_schema() == nullptr) {
    return archive_error(ArchiveErrorKind::kValidate, "no metadata schema declared (set_meta_schema first)");
  }
  return builder_add_row(builder, std::move(key), std::move(doc), std::move(row));
}

void builder_add(BufferedBuilder& builder, std::string key, dom::DomDocument doc) {
  std::optional<MetaRow> row;
  // With a schema, the row is all nulls sized to its column count. Without one, no row is passed
  // and none is appended.
  if (const MetaSchema* schema = builder.meta_schema()) row = null_meta_row(schema->size());
  Status added = builder_add_row(builder, std::move(key), std::move(doc), std::move(row));
  if (!added.ok()) invariant_failed("all-null row always matches the schema: " + std::string(added.message()));
}

Status write_new_archive(BufferedBuilder builder, std::string_view target_path) {
  SV_ASSIGN_OR_RETURN(ArchiveWriter writer, create_archive_writer(target_path));
  if (builder.meta_) {
    set_meta_columns(writer, finish_meta_columns(std::move(*builder.meta_)));
    builder.meta_.reset();
  }
  std::vector<std::unique_ptr<StoredDocument>> pending;
  if (builder.store_) {
    pending = builder.store_->finish();
    builder.store_.reset();
  }
  uint64_t position = 0;
  for (std::unique_ptr<StoredDocument>& doc : pending) {
    // Each document's memory goes as soon as it is written.
    std::unique_ptr<StoredDocument> taken = std::move(doc);
    SV_ASSIGN_OR_RETURN(bool added, writer_add_stored(writer, *taken));
    (void)added;  // the builder admitted each key once
    // The pre-increment counts this document: with a bundle size of 4, the flush runs after
    // documents 4, 8 and so on. A remainder stays unflushed when finish_archive is called.
    if (++position % kDocumentsPerBundle == 0) SV_TRY(flush_bundle(writer));
  }
  return finish_archive(std::move(writer));
}

}  // namespace sorvane::archive
