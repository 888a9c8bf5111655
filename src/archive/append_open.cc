// Opening an archive for an in-place append. Nothing is written until the
// archive is known to be one that readers open, and the trailer kept is the
// one they use: a cut below it would destroy what they read.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/append.h"
#include "archive/archive_file_reader.h"
#include "archive/buffered_file_writer.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "archive/header_trailer.h"
#include "archive/mapped_archive.h"
#include "archive/tables.h"
#include "platform/io_error.h"

namespace sorvane::archive {
namespace {

// What the append carries over from the trailer in use.
struct LoadedArchive {
  uint64_t file_length = 0;
  uint64_t trailer_position = 0;
  std::vector<DocEntry> doc_entries;
  std::vector<BundleEntry> bundle_entries;
  std::vector<uint8_t> dictionary;
  std::optional<MetaTable> meta;
};

Status lock_for_append(platform::File& file) {
  Status locked = file.try_lock_exclusive();
  if (locked.ok()) return locked;
  if (platform::io_error_kind(locked) == platform::IoErrorKind::kLocked) {
    return archive_error(ArchiveErrorKind::kFileWrite,
                         io_error_text(IoOperation::kOpen, file.path(), "the archive is locked by another writer"));
  }
  return file_write_error(IoOperation::kOpen, file.path(), locked);
}

// The file at `path` open for writing and locked, once the path is seen to
// name the file that was locked: between the open and the lock a fresh build
// (or any rename) may have put another file there, and reading one file while
// writing the other would lose the documents and damage the other. A fresh
// build takes the same lock before it renames, so from here on none replaces
// this file until the commit.
Result<platform::File> open_locked(const std::string& path) {
  constexpr int kRounds = 8;  // only a path replaced over and over runs out
  for (int round = 0; round < kRounds; ++round) {
    Result<platform::File> opened = platform::File::open_read_write(path);
    if (!opened.ok()) return file_write_error(IoOperation::kOpen, path, opened.status());
    SV_TRY(lock_for_append(*opened));
    if (platform::path_names(path, *opened, platform::FollowLinks::kYes)) return std::move(opened).value();
  }
  return archive_error(ArchiveErrorKind::kFileWrite,
                       io_error_text(IoOperation::kOpen, path, "the file kept being replaced by another writer"));
}

// The trailer in use, chosen by the reader's own open through the locked
// handle, so that the append and every reader agree on it (the same table
// checks, the same fall-back to the recovery offset when the last trailer's
// tables fail them); an archive the open refuses is refused with the open's
// error. Its tables are then copied out of the map, which is released before
// anything is written.
Result<LoadedArchive> load_archive_in_use(const platform::File& handle, uint64_t file_length) {
  SV_ASSIGN_OR_RETURN(ArchiveRef archive, open_mapped_archive_file(handle));
  std::span<const uint8_t> file = archive->bytes();
  LoadedArchive out;
  out.file_length = file_length;
  out.trailer_position = archive->trailer_position();
  SV_ASSIGN_OR_RETURN(Trailer trailer,
                      parse_trailer(file.subspan(out.trailer_position, kTrailerSize), out.trailer_position));
  auto region = [&](const Region& r) {
    return file.subspan(static_cast<size_t>(r.offset), static_cast<size_t>(r.length));
  };
  SV_ASSIGN_OR_RETURN(out.doc_entries, load_doc_table(region(trailer.doc_table)));
  SV_ASSIGN_OR_RETURN(out.bundle_entries, load_bundle_table(region(trailer.bundle_table)));
  std::span<const uint8_t> dictionary = region(trailer.dictionary);
  out.dictionary.assign(dictionary.begin(), dictionary.end());
  if (trailer.metadata.length != 0) {
    SV_ASSIGN_OR_RETURN(out.meta, load_meta_table(region(trailer.metadata), out.doc_entries.size()));
  }
  return out;
}

// Points the header at the trailer in use and makes that durable before the
// file is cut after it: from then on a reader that meets an unfinished tail
// falls back to exactly that trailer.
Status store_recovery_offset(platform::File& file, uint64_t trailer_position) {
  SV_ASSIGN_OR_RETURN(auto stored, encode_recovery_offset(trailer_position));
  if (Status s = file.write_all_at(kRecoveryOffsetAt, stored); !s.ok()) {
    return file_write_error(IoOperation::kWrite, file.path(), s);
  }
  if (Status s = file.sync(); !s.ok()) return file_write_error(IoOperation::kSync, file.path(), s);
  return Status::ok_status();
}

}  // namespace

Result<ArchiveAppender> append_archive_open(const std::string& path) {
  SV_ASSIGN_OR_RETURN(platform::File file, open_locked(path));

  // The header and trailer through the handle first, for their own errors
  // (a file shorter than a header fails as a read). Everything is read
  // through this one handle: the lock makes its length stand still.
  ArchiveFileReader reader(file, ArchiveFileReader::Texts::kWithPath);
  if (Result<FoundTrailer> found = read_archive_trailer(reader); !found.ok()) return found.status();
  SV_ASSIGN_OR_RETURN(uint64_t file_length, reader.length());
  SV_ASSIGN_OR_RETURN(LoadedArchive loaded, load_archive_in_use(file, file_length));

  SV_TRY(store_recovery_offset(file, loaded.trailer_position));
  // Cuts off the tail of an append that never committed. A file that already
  // ends there is left alone (Windows refuses to resize a file that readers
  // hold mapped).
  const uint64_t end = loaded.trailer_position + kTrailerSize;
  if (loaded.file_length != end) {
    if (Status s = file.set_length(end); !s.ok()) return file_write_error(IoOperation::kSetLength, path, s);
  }
  file.seek(end);

  SV_ASSIGN_OR_RETURN(ArchiveWriter writer,
                      resume_archive_writer(ExistingArchive{std::move(file), path, end, std::move(loaded.doc_entries),
                                                            std::move(loaded.bundle_entries),
                                                            std::move(loaded.dictionary)}));
  std::optional<MetaTableBuilder> meta;
  if (loaded.meta) meta.emplace(meta_builder_from_loaded(std::move(*loaded.meta)));
  return ArchiveAppender(std::move(writer), std::move(meta));
}

}  // namespace sorvane::archive
