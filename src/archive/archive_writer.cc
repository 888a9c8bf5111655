#include "archive/archive_writer.h"

#include <string>
#include <utility>

#include "archive/archived_document.h"
#include "archive/bundle_strings_write.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "archive/header_trailer.h"

namespace sorvane::archive {
namespace {

Status serialize_error(std::string text) { return archive_error(ArchiveErrorKind::kSerialize, std::move(text)); }

// The in-place append's commit once its bundles and tables are written.
// Storage may keep any subset of the writes made since the last sync, so each
// step is synced before the next one may depend on it: the tables before the
// trailer that points at them (a trailer over missing tables would hide the
// old archive), the trailer before the header loses the recovery offset (the
// only way back to the old trailer). Until the header is rewritten a reader
// finds the new trailer as the last 104 bytes.
Status commit_in_place(BufferedFileWriter out, const TrailerBytes& trailer) {
  const std::string path = out.path();
  const uint64_t trailer_at = out.position();
  SV_ASSIGN_OR_RETURN(platform::File file, std::move(out).into_file());
  auto failed = [&](IoOperation op, const Status& io) { return file_write_error(op, path, io); };
  if (Status s = file.sync(); !s.ok()) return failed(IoOperation::kSync, s);
  if (Status s = file.write_all_at(trailer_at, trailer); !s.ok()) return failed(IoOperation::kWrite, s);
  if (Status s = file.sync(); !s.ok()) return failed(IoOperation::kSync, s);
  FileHeader header = new_file_header();
  if (Status s = file.write_all_at(0, header); !s.ok()) return failed(IoOperation::kWrite, s);
  if (Status s = file.sync(); !s.ok()) return failed(IoOperation::kSync, s);
  if (Status s = file.close(); !s.ok()) return failed(IoOperation::kWrite, s);
  return Status::ok_status();
}

}  // namespace

ArchiveWriter::ArchiveWriter(BufferedFileWriter out, FrameCompressor compressor, std::optional<FreshTarget> fresh)
    : fresh_(std::move(fresh)),
      out_(std::move(out)),
      compressor_(std::move(compressor)) {}

Result<ArchiveWriter> create_archive_writer(std::string_view target_path) {
  SV_ASSIGN_OR_RETURN(FreshFile created, create_fresh_target(target_path));
  std::string temp_path = created.target.temp_path();
  // From here on a failure drops `created.target`, which removes the file.
  BufferedFileWriter out(std::move(created.file), std::move(temp_path), 0);
  FileHeader header = new_file_header();
  SV_TRY(out.write(header));
  SV_ASSIGN_OR_RETURN(FrameCompressor compressor, new_frame_compressor());
  return ArchiveWriter(std::move(out), std::move(compressor), std::move(created.target));
}

Result<ArchiveWriter> resume_archive_writer(ExistingArchive existing) {
  SV_ASSIGN_OR_RETURN(FrameCompressor compressor, new_frame_compressor(existing.dictionary));
  BufferedFileWriter out(std::move(existing.file), std::move(existing.path), existing.position);
  ArchiveWriter writer(std::move(out), std::move(compressor), std::nullopt);
  writer.docs_at_last_flush_ = existing.doc_entries.size();
  writer.keys_.reserve(existing.doc_entries.size());
  for (const DocEntry& e : existing.doc_entries) writer.keys_.insert(e.key);
  writer.doc_entries_ = std::move(existing.doc_entries);
  writer.bundle_entries_ = std::move(existing.bundle_entries);
  writer.dictionary_ = std::move(existing.dictionary);
  SV_TRY(align_to_8(writer));
  return writer;
}

// Past this count the bundle table and sort index could not name the
// document; refused before anything is written.
Status ArchiveWriter::check_room_for_document(uint64_t held) const {
  if (doc_entries_.size() + held < document_limit_) return Status::ok_status();
  return serialize_error("archive cannot hold more than " + std::to_string(document_limit_) + " documents");
}

void set_meta_columns(ArchiveWriter& writer, MetaTable table) { writer.meta_table_ = std::move(table); }

template <class Store>
Result<bool> ArchiveWriter::add_under_new_key(std::string_view key, Store store) {
  auto [slot, inserted] = keys_.emplace(key);
  if (!inserted) return false;
  // Until the record is written a failure leaves the archive as it was, so
  // the key is free again.
  struct KeyRelease {
    KeySet& keys;
    KeySet::iterator key;
    bool armed = true;
    ~KeyRelease() {
      if (armed) keys.erase(key);
    }
  } release{keys_, slot};
  SV_TRY(check_room_for_document());
  SV_TRY(store());
  release.armed = false;
  return true;
}

Status ArchiveWriter::write_record(const StoredDocumentView& doc) {
  uint64_t offset = out_.position();
  SV_TRY(out_.write(doc.record));
  SV_TRY(align_to_8(*this));
  doc_entries_.push_back(DocEntry{std::string(doc.key), doc.grapheme_count, doc.content_hash, offset,
                                  static_cast<uint64_t>(doc.record.size())});
  return Status::ok_status();
}

Status ArchiveWriter::write_stored(const StoredDocumentView& doc) {
  // The block takes the text before the record is written, so a bundle that
  // cannot hold it refuses the document without leaving an orphan record.
  SV_TRY(append_document_strings(block_, doc.compressed, doc.comp_ends, doc.raw_ends));
  return write_record(doc);
}

Status ArchiveWriter::store_and_write(PreparedDocument& doc) {
  SV_ASSIGN_OR_RETURN(StoredDocumentView stored, store_document(doc, compressor_, scratch_));
  return write_stored(stored);
}

Result<bool> writer_add_parsed(ArchiveWriter& w, PreparedDocument doc) {
  return w.add_under_new_key(doc.key, [&] { return w.store_and_write(doc); });
}

Result<bool> writer_add_stored(ArchiveWriter& w, const StoredDocument& doc) {
  StoredDocumentView stored = doc.view();
  return w.add_under_new_key(stored.key, [&]() -> Status {
    SV_TRY(doc.failure());
    return w.write_stored(stored);
  });
}

Status writer_write_admitted(ArchiveWriter& w, const StoredDocument& doc) {
  SV_TRY(doc.failure());
  return w.write_stored(doc.view());
}

Status flush_bundle(ArchiveWriter& w) {
  const uint64_t docs = w.doc_entries_.size();
  if (docs == w.docs_at_last_flush_) return Status::ok_status();
  SV_TRY(align_to_8(w));
  const uint64_t offset = w.out_.position();
  SV_TRY(write_bundle_strings(w.out_, w.block_));
  const uint64_t length = w.out_.position() - offset;
  // Emptied in place: the next bundle reuses the same memory.
  reset_bundle_strings(w.block_);
  w.bundle_entries_.push_back(BundleEntry{static_cast<uint32_t>(w.docs_at_last_flush_),
                                          static_cast<uint32_t>(docs - w.docs_at_last_flush_), offset, length});
  w.docs_at_last_flush_ = docs;
  return Status::ok_status();
}

Status align_to_8(ArchiveWriter& w) {
  const uint64_t misalignment = w.out_.position() % kSectionAlign;
  if (misalignment == 0) return Status::ok_status();
  return w.out_.write_zeros(kSectionAlign - misalignment);
}

Status ArchiveWriter::write_section(std::span<const uint8_t> bytes, Region& region) {
  SV_TRY(align_to_8(*this));
  region = Region{out_.position(), static_cast<uint64_t>(bytes.size())};
  return out_.write(bytes);
}

Status finish_archive(ArchiveWriter w) {
  SV_TRY(flush_bundle(w));
  std::vector<uint32_t> order = sort_doc_order(w.doc_entries_);

  Trailer trailer;
  SV_TRY(w.write_section(w.dictionary_, trailer.dictionary));

  SV_TRY(align_to_8(w));
  trailer.metadata = Region{w.out_.position(), 0};
  if (w.meta_table_) {
    const uint64_t rows = w.meta_table_->row_count;
    if (rows != w.doc_entries_.size()) {
      return archive_error(ArchiveErrorKind::kValidate, "metadata table has " + std::to_string(rows) +
                                                            " rows, archive has " +
                                                            std::to_string(w.doc_entries_.size()) + " documents");
    }
    SV_ASSIGN_OR_RETURN(std::vector<uint8_t> meta, serialize_meta_table(*w.meta_table_));
    SV_TRY(w.write_section(meta, trailer.metadata));
  }

  SV_ASSIGN_OR_RETURN(std::vector<uint8_t> doc_table, serialize_doc_table(w.doc_entries_));
  SV_ASSIGN_OR_RETURN(std::vector<uint8_t> bundle_table, serialize_bundle_table(w.bundle_entries_));
  SV_ASSIGN_OR_RETURN(std::vector<uint8_t> sort_index, serialize_sort_index(order));
  SV_TRY(w.write_section(doc_table, trailer.doc_table));
  SV_TRY(w.write_section(bundle_table, trailer.bundle_table));
  SV_TRY(w.write_section(sort_index, trailer.sort_index));

  trailer.doc_count = w.doc_entries_.size();
  trailer.bundle_count = w.bundle_entries_.size();
  TrailerBytes trailer_bytes = build_trailer(trailer);
  if (w.fresh_) {
    // The rename is a fresh build's commit; the trailer simply goes last.
    SV_TRY(w.out_.write(trailer_bytes));
    SV_ASSIGN_OR_RETURN(platform::File file, std::move(w.out_).into_file());
    FreshTarget target = std::move(*w.fresh_);
    w.fresh_.reset();
    return std::move(target).commit(std::move(file));
  }
  return commit_in_place(std::move(w.out_), trailer_bytes);
}

}  // namespace sorvane::archive
