// BufferedBuilder: the in-memory builder of a new archive. It admits
// documents (the first under a key wins; rows are checked against the declared
// metadata schema) and hands each one at once to its store worker, which
// prepares it and keeps it in its stored form (record bytes and compressed
// frames, not the document model), so the builder holds about what the
// archive will; write_new_archive then streams those bytes through a fresh
// ArchiveWriter.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/doc_record.h"
#include "archive/meta.h"
#include "archive/store_worker.h"
#include "archive/stored_document.h"
#include "common/result.h"
#include "dom/document.h"

namespace sorvane::archive {

class BufferedBuilder {
 public:
  BufferedBuilder() = default;
  BufferedBuilder(BufferedBuilder&&) noexcept = default;
  BufferedBuilder& operator=(BufferedBuilder&&) noexcept = default;

  size_t pending_count() const { return store_ ? store_->count() : 0; }
  // The declared schema, or nothing.
  const MetaSchema* meta_schema() const { return meta_ ? &meta_->schema() : nullptr; }

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  // The pending documents, stored on their worker; made at the first one.
  OwnedStoreWorker store_;
  std::optional<MetaTableBuilder> meta_;
  std::unordered_set<std::string, KeyHash, std::equal_to<>> keys_;

  friend Status set_meta_schema(BufferedBuilder& builder, MetaSchema schema);
  friend Status builder_add_row(BufferedBuilder& builder, std::string key, dom::DomDocument doc,
                                std::optional<MetaRow> row);
  friend Status write_new_archive(BufferedBuilder builder, std::string_view target_path);
};

// Declares the schema: a new, empty column builder replaces any earlier one.
// Validate once a document is pending.
Status set_meta_schema(BufferedBuilder& builder, MetaSchema schema);

// Admits a document with its row. A key already pending succeeds and drops
// document and row (the row is not looked at); a refused row is a Validate
// error that leaves the key free. Succeeds whether or not the document was
// added.
Status builder_add_row(BufferedBuilder& builder, std::string key, dom::DomDocument doc,
                       std::optional<MetaRow> row);

// builder_add_row with a row; Validate when no schema is declared.
Status builder_add_with_meta(BufferedBuilder& builder, std::string key, dom::DomDocument doc, MetaRow row);

// builder_add_row with the all-null row when a schema is declared, else none.
// Cannot fail.
void builder_add(BufferedBuilder& builder, std::string key, dom::DomDocument doc);

// Writes every pending document, in admission order, as a new archive at
// `target_path` (through a temporary file beside it), with the metadata
// table when a schema was declared.
Status write_new_archive(BufferedBuilder builder, std::string_view target_path);

}  // namespace sorvane::archive
