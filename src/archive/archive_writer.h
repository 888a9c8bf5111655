// ArchiveWriter: streams documents into an archive file. Each document's
// record is written as soon as it is handed over and its compressed text joins
// the current bundle's string block; a bundle's block is written when the
// bundle is closed, and finishing writes the dictionary region, metadata
// table, doc table, bundle table, sort index and trailer. A fresh build writes
// a temporary file beside its target and renames it into place; an in-place
// append continues an existing file after its trailer in use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/bundle_strings.h"
#include "archive/buffered_file_writer.h"
#include "archive/doc_record.h"
#include "archive/fresh_target.h"
#include "archive/format.h"
#include "archive/frames.h"
#include "archive/header_trailer.h"
#include "archive/meta.h"
#include "archive/stored_document.h"
#include "archive/tables.h"
#include "common/result.h"
#include "platform/file.h"

namespace sorvane::archive {

// Document indices and bundle bounds are 32-bit values.
inline constexpr uint64_t kMaxArchiveDocuments = 0xFFFF'FFFF;

// An existing archive that an in-place append continues: the file open for
// reading and writing, its offset already at `position` (the end of the
// trailer in use, with everything after it cut off), and the archive's tables.
struct ExistingArchive {
  platform::File file;
  std::string path;
  uint64_t position = 0;
  std::vector<DocEntry> doc_entries;
  std::vector<BundleEntry> bundle_entries;
  std::vector<uint8_t> dictionary;  // empty when the archive has none
};

class ArchiveWriter {
 public:
  ArchiveWriter(ArchiveWriter&&) noexcept = default;
  ArchiveWriter& operator=(ArchiveWriter&&) noexcept = default;

  uint64_t position() const { return out_.position(); }
  uint64_t document_count() const { return doc_entries_.size(); }
  uint64_t bundle_count() const { return bundle_entries_.size(); }
  bool contains_key(std::string_view key) const { return keys_.find(key) != keys_.end(); }
  // The temporary file of a fresh build; nothing for an in-place append.
  const std::string* temp_path() const { return fresh_ ? &fresh_->temp_path() : nullptr; }

  // Serialize when one more document would pass the document limit, with
  // `held` documents admitted and not yet written; the writer and the
  // appender both ask before anything of a document is written.
  Status check_room_for_document(uint64_t held = 0) const;
  // Admits `key` for a document written later with writer_write_admitted;
  // false when it is already in the archive or admitted.
  bool admit_key(std::string key) { return keys_.insert(std::move(key)).second; }
  // The archive's dictionary, empty when it has none.
  const std::vector<uint8_t>& dictionary() const { return dictionary_; }

  // Lowers the document limit so tests can reach it without billions of
  // documents.
  void set_document_limit_for_testing(uint64_t limit) { document_limit_ = limit; }

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

  ArchiveWriter(BufferedFileWriter out, FrameCompressor compressor, std::optional<FreshTarget> fresh);

  Status write_section(std::span<const uint8_t> bytes, Region& region);
  // Admits `key` and runs `store`, which writes the document; false when the
  // key is already in the archive, and the key freed again when `store` or
  // the room check fails.
  template <class Store>
  Result<bool> add_under_new_key(std::string_view key, Store store);
  // Writes a stored document's record and adds its frames to the bundle.
  Status write_stored(const StoredDocumentView& doc);
  // Writes the record and enters the document in the doc table.
  Status write_record(const StoredDocumentView& doc);
  // Stores a prepared document with the writer's compressor and writes it.
  Status store_and_write(PreparedDocument& doc);

  // Declared first so that it is destroyed last, after the file is closed:
  // a temporary file still open cannot be removed everywhere.
  std::optional<FreshTarget> fresh_;
  BufferedFileWriter out_;
  FrameCompressor compressor_;
  std::vector<DocEntry> doc_entries_;
  std::vector<BundleEntry> bundle_entries_;
  // The bundle being filled; emptied in place when it is written, so the
  // next bundle reuses its memory.
  BundleStrings block_ = new_bundle_strings(kDocumentsPerBundle);
  StoreScratch scratch_;
  uint64_t docs_at_last_flush_ = 0;
  std::vector<uint8_t> dictionary_;
  std::optional<MetaTable> meta_table_;
  KeySet keys_;
  uint64_t document_limit_ = kMaxArchiveDocuments;

  friend Result<ArchiveWriter> create_archive_writer(std::string_view target_path);
  friend Result<ArchiveWriter> resume_archive_writer(ExistingArchive existing);
  friend void set_meta_columns(ArchiveWriter& writer, MetaTable table);
  friend Result<bool> writer_add_parsed(ArchiveWriter& writer, PreparedDocument doc);
  friend Result<bool> writer_add_stored(ArchiveWriter& writer, const StoredDocument& doc);
  friend Status writer_write_admitted(ArchiveWriter& writer, const StoredDocument& doc);
  friend Status flush_bundle(ArchiveWriter& writer);
  friend Status align_to_8(ArchiveWriter& writer);
  friend Status finish_archive(ArchiveWriter writer);
};

// A fresh build of `target_path`: creates a temporary file of a unique name
// beside the target and writes the header. FileWrite naming the temporary
// path when it cannot be created; Serialize when the compressor cannot be made.
Result<ArchiveWriter> create_archive_writer(std::string_view target_path);

// The writer of an in-place append over `existing`: the compressor with the
// archive's dictionary, the key set of its documents, the position padded to
// a multiple of 8. Serialize or FileWrite.
Result<ArchiveWriter> resume_archive_writer(ExistingArchive existing);

// Installs (or replaces) the metadata table written by finish_archive.
void set_meta_columns(ArchiveWriter& writer, MetaTable table);

// Writes the document's record and adds its text to the current bundle. False,
// with nothing written, when its key is already in the archive (the first
// document under a key wins). Serialize, with nothing written, when the
// archive already holds the most documents it can describe. After a FileWrite
// failure the writer refuses every later write with the same error.
Result<bool> writer_add_parsed(ArchiveWriter& writer, PreparedDocument doc);

// writer_add_parsed for a document stored beforehand (the same bytes result);
// a document that could not be stored fails here with its failure, at the
// point where writer_add_parsed would have met it.
Result<bool> writer_add_stored(ArchiveWriter& writer, const StoredDocument& doc);

// writer_add_stored for a document whose key admit_key admitted; its room
// was checked then, with the documents admitted before it held.
Status writer_write_admitted(ArchiveWriter& writer, const StoredDocument& doc);

// Writes the current bundle's string block and its bundle table entry;
// nothing when no document was added since the last close.
Status flush_bundle(ArchiveWriter& writer);

// Zero bytes up to a multiple of 8.
Status align_to_8(ArchiveWriter& writer);

// Closes the last bundle and writes the dictionary region, metadata table,
// doc table, bundle table, sort index and trailer. A fresh build then syncs
// its temporary file and renames it onto the target (removing it instead on
// any failure). An in-place append syncs the bundles and tables before it
// writes the trailer, syncs the trailer, and only then rewrites the header
// without a recovery offset and syncs again, so that no trailer can reach
// storage ahead of what it points at.
Status finish_archive(ArchiveWriter writer);

}  // namespace sorvane::archive
