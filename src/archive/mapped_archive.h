// MappedArchive: an archive file opened for reading. The whole file is
// mapped read-only; the open checks the header, the trailer and every table
// once, so later readers trust the tables' ranges. Document records are
// checked at each use, a bundle's string block at its first use (remembered
// in the bundle's check flag). Shared by std::shared_ptr among everything
// that reads it; whichever holder drops the last reference, on any thread,
// unmaps the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "archive/bundle_strings.h"
#include "archive/doc_record.h"
#include "archive/frames.h"
#include "archive/header_trailer.h"
#include "archive/meta.h"
#include "archive/tables.h"
#include "common/result.h"
#include "platform/mmap.h"

namespace sorvane::archive {

class MappedArchive;
using ArchiveRef = std::shared_ptr<const MappedArchive>;

class MappedArchive {
 public:
  MappedArchive(const MappedArchive&) = delete;
  MappedArchive& operator=(const MappedArchive&) = delete;
  ~MappedArchive();

  // Where the bytes live (a file's map, or a copy in memory); opaque here.
  struct Storage;

  // What the open learns from the tables of the trailer in use.
  struct Tables {
    uint64_t trailer_position = 0;
    DocTableView doc_table;
    BundleTableView bundle_table;
    std::span<const uint32_t> sort_index;
    std::shared_ptr<const DecompressionDictionary> dictionary;
    std::optional<MetaTableView> meta;
  };

  // The element count of the doc table (the trailer's count is not used).
  uint64_t doc_count() const { return tables_.doc_table.size(); }
  // The doc table, bundle table and sort index, read in place.
  const DocTableView& doc_entries() const { return tables_.doc_table; }
  const BundleTableView& bundle_entries() const { return tables_.bundle_table; }
  uint64_t bundle_count() const { return tables_.bundle_table.size(); }
  std::span<const uint32_t> sort_index() const { return tables_.sort_index; }
  // The prepared dictionary, or null when the archive has none.
  const DecompressionDictionary* dictionary() const { return tables_.dictionary.get(); }

  bool has_metadata() const { return tables_.meta.has_value(); }
  // The metadata table, validated at the open; nothing without one.
  const std::optional<MetaTableView>& meta_table() const { return tables_.meta; }
  // The schema, names copied; nothing without a metadata table.
  std::optional<MetaSchema> meta_schema() const;

  // The bytes up to the end of the trailer in use (for an archive held in
  // memory, all of them), and the part of it before that trailer: every
  // region, record and string block must end inside the latter.
  std::span<const uint8_t> bytes() const { return bytes_; }
  uint64_t trailer_position() const { return tables_.trailer_position; }

  // The string block of bundle b (b < bundle_count()): its range tests every
  // time, its structural, end-table and document-count checks until they
  // have passed once. Validate errors; a failure leaves the flag unset.
  Result<BundleStringsView> bundle_strings_checked(uint64_t b) const;
  // Whether bundle b's block has passed its checks in this archive.
  bool bundle_checked(uint64_t b) const;

  // The document record at [offset, offset + length), checked every time.
  Result<DocumentRecordView> document_blob_checked(uint64_t offset, uint64_t length) const;

 private:
  MappedArchive() = default;

  friend Result<ArchiveRef> make_archive(std::unique_ptr<Storage> storage, Tables tables);

  std::unique_ptr<Storage> storage_;
  std::span<const uint8_t> bytes_;
  Tables tables_;
  // One per bundle: 0 until the bundle's block has passed its checks, then
  // 1. Relaxed: the block never changes, so a flag publishes nothing, and
  // two threads that check the same block at once reach the same answer.
  std::unique_ptr<std::atomic<uint8_t>[]> check_flags_;
};

// Opens `path` read-only (a regular file only: a directory or FIFO is
// FileRead without blocking) and runs the open's checks in order: header
// (Header); trailer in use (Validate); doc table, sort index length and
// entries, bundle table contiguity and coverage, dictionary, metadata table
// (Validate). The header and trailers are read with positioned reads and the
// file is mapped only up to the end of the trailer in use, the part that an
// append never cuts; an open that failed while the file changed length or
// header is made again. The file is closed before returning; the map stays.
Result<ArchiveRef> open_mapped_archive(const std::string& path);

// The same through a file already open for reading; the in-place append opens
// the archive through the handle it holds locked.
Result<ArchiveRef> open_mapped_archive_file(const platform::File& file);

// The same over a copy of `bytes` held in memory, for tests and fuzzing.
Result<ArchiveRef> open_archive_from_bytes(std::span<const uint8_t> bytes);

}  // namespace sorvane::archive
