#include "archive/mapped_archive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_file_reader.h"
#include "archive/errors.h"
#include "archive/format.h"
#include "archive/structural_check.h"
#include "common/invariant.h"
#include "platform/file.h"

namespace sorvane::archive {

// Where the bytes live: a memory map of a file, or an aligned copy in memory.
struct MappedArchive::Storage {
  // Aligned as a map is (the structural check tests addresses), and exactly
  // as long as the bytes, so that the sanitizers see any read past them.
  static constexpr std::align_val_t kCopyAlign{16};
  struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete[](p, kCopyAlign); }
  };

  platform::MappedFile map;
  std::unique_ptr<uint8_t[], AlignedDelete> copy;
  size_t copy_size = 0;

  std::span<const uint8_t> bytes() const {
    if (copy) return {copy.get(), copy_size};
    return map.bytes();
  }
};

Result<ArchiveRef> make_archive(std::unique_ptr<MappedArchive::Storage> storage, MappedArchive::Tables tables);

namespace {

Status validate_error(std::string text) { return archive_error(ArchiveErrorKind::kValidate, std::move(text)); }
Status structural_failure() { return validate_error(std::string(kStructuralFailureText)); }

Status file_read_error(const Status& io) {
  return archive_error(ArchiveErrorKind::kFileRead, std::string(io.message()));
}

std::span<const uint8_t> region_bytes(std::span<const uint8_t> file, const Region& r) {
  // The trailer parse proved the region inside the file, before the trailer.
  return file.subspan(static_cast<size_t>(r.offset), static_cast<size_t>(r.length));
}

Status check_sort_index(std::span<const uint32_t> entries, uint64_t n) {
  if (entries.size() != n) return validate_error("sort index length does not match the doc table");
  for (uint32_t e : entries) {
    if (e >= n) return validate_error("sort index entry out of range for the doc table");
  }
  return Status::ok_status();
}

Status check_bundle_cover(const BundleTableView& bundles, uint64_t n) {
  uint64_t sum = 0;
  for (uint64_t b = 0; b < bundles.size(); ++b) {
    BundleEntry e = bundles.entry(b);
    if (e.first_doc != sum) return validate_error("bundle table is not contiguous over the doc table");
    sum += e.doc_count;
  }
  if (sum != n) return validate_error("bundle table does not cover the whole doc table");
  return Status::ok_status();
}

// The open's table checks for one trailer, in order; they read only the
// tables, never a record or a string block.
Result<MappedArchive::Tables> check_tables(std::span<const uint8_t> file, const FoundTrailer& found) {
  const Trailer& t = found.trailer;
  MappedArchive::Tables out;
  out.trailer_position = found.position;

  std::optional<DocTableView> docs = DocTableView::check(region_bytes(file, t.doc_table));
  if (!docs) return structural_failure();
  out.doc_table = *docs;
  uint64_t n = docs->size();

  std::optional<std::span<const uint32_t>> sort = checked_sort_index(region_bytes(file, t.sort_index));
  if (!sort) return structural_failure();
  SV_TRY(check_sort_index(*sort, n));
  out.sort_index = *sort;

  std::optional<BundleTableView> bundles = BundleTableView::check(region_bytes(file, t.bundle_table));
  if (!bundles) return structural_failure();
  SV_TRY(check_bundle_cover(*bundles, n));
  out.bundle_table = *bundles;

  SV_ASSIGN_OR_RETURN(out.dictionary, load_dictionary(region_bytes(file, t.dictionary)));

  if (t.metadata.length != 0) {
    std::optional<MetaTableView> meta = MetaTableView::check(region_bytes(file, t.metadata));
    if (!meta) return structural_failure();
    SV_TRY(validate_meta_table(*meta, n));
    out.meta = *meta;
  }
  return out;
}

// What one attempt at opening a file sees: its length and header when it began.
struct FileState {
  uint64_t length = 0;
  FileHeader header{};

  bool operator==(const FileState&) const = default;
};

Result<FileState> file_state(const platform::File& file) {
  Result<uint64_t> length = file.length();
  if (!length.ok()) return file_read_error(length.status());
  FileState state{*length, {}};
  const size_t n = static_cast<size_t>(std::min<uint64_t>(state.length, kHeaderSize));
  if (Status s = file.read_exact_at(0, std::span(state.header).first(n)); !s.ok()) return file_read_error(s);
  return state;
}

// One attempt at the open against the state the file was in when it began.
// The header and the trailer candidates are read with positioned reads, and
// the file is mapped only up to the end of the candidate whose tables are
// being checked: an append cuts the file right after the trailer in use and
// never below it, so the map never reaches bytes that can vanish under it.
Result<ArchiveRef> open_file_attempt(const platform::File& file, const FileState& state) {
  if (Status s = platform::MappedFile::check_length(state.length); !s.ok()) return file_read_error(s);
  const size_t header_length = static_cast<size_t>(std::min<uint64_t>(state.length, kHeaderSize));
  SV_TRY(check_file_header(std::span(state.header).first(header_length)));

  std::unique_ptr<MappedArchive::Storage> storage;
  MappedArchive::Tables tables;
  ArchiveFileReader reader(file, ArchiveFileReader::Texts::kSystemOnly, state.length);
  Result<FoundTrailer> found = find_trailer_in_use(reader, [&](const FoundTrailer& candidate) -> Status {
    const uint64_t end = candidate.position + kTrailerSize;
    if (!storage || storage->map.size() != end) {
      Result<platform::MappedFile> map = platform::MappedFile::map_prefix(file, end);
      if (!map.ok()) return file_read_error(map.status());
      storage = std::make_unique<MappedArchive::Storage>();
      storage->map = std::move(*map);
    }
    SV_ASSIGN_OR_RETURN(tables, check_tables(storage->bytes(), candidate));
    return Status::ok_status();
  });
  if (!found.ok()) return found.status();
  return make_archive(std::move(storage), std::move(tables));
}

}  // namespace

Result<ArchiveRef> make_archive(std::unique_ptr<MappedArchive::Storage> storage, MappedArchive::Tables tables) {
  std::shared_ptr<MappedArchive> archive(new MappedArchive());
  archive->bytes_ = storage->bytes();
  archive->storage_ = std::move(storage);
  uint64_t bundles = tables.bundle_table.size();
  archive->tables_ = std::move(tables);
  archive->check_flags_ = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(bundles));
  for (uint64_t b = 0; b < bundles; ++b) archive->check_flags_[b].store(0, std::memory_order_relaxed);
  return ArchiveRef(std::move(archive));
}

MappedArchive::~MappedArchive() = default;

Result<ArchiveRef> open_mapped_archive_file(const platform::File& file) {
  // An append may cut the file, or commit and rewrite the header, while an
  // attempt runs; an attempt that failed while the file changed under it is
  // made again against the new state. Each change is one append's step, so
  // a few attempts see the file at rest.
  constexpr int kAttempts = 4;
  SV_ASSIGN_OR_RETURN(FileState state, file_state(file));
  for (int attempt = 1;; ++attempt) {
    Result<ArchiveRef> opened = open_file_attempt(file, state);
    if (opened.ok() || attempt == kAttempts) return opened;
    SV_ASSIGN_OR_RETURN(FileState now, file_state(file));
    if (now == state) return opened;
    state = now;
  }
}

Result<ArchiveRef> open_mapped_archive(const std::string& path) {
  Result<platform::File> file = platform::File::open_read(path);
  if (!file.ok()) return file_read_error(file.status());
  // The map outlives the file, which is closed before returning either way.
  return open_mapped_archive_file(*file);
}

Result<ArchiveRef> open_archive_from_bytes(std::span<const uint8_t> bytes) {
  auto storage = std::make_unique<MappedArchive::Storage>();
  storage->copy.reset(static_cast<uint8_t*>(
      ::operator new[](std::max<size_t>(bytes.size(), 1), MappedArchive::Storage::kCopyAlign)));
  storage->copy_size = bytes.size();
  if (!bytes.empty()) std::memcpy(storage->copy.get(), bytes.data(), bytes.size());
  std::span<const uint8_t> file = storage->bytes();
  SV_TRY(check_file_header(file));

  // The trailer in use is the last one whose tables pass; an append that
  // stopped after writing a trailer over damaged tables falls back to the
  // trailer it started from.
  MappedArchive::Tables tables;
  BytesReader reader(file);
  Result<FoundTrailer> found = find_trailer_in_use(reader, [&](const FoundTrailer& candidate) -> Status {
    SV_ASSIGN_OR_RETURN(tables, check_tables(file, candidate));
    return Status::ok_status();
  });
  if (!found.ok()) return found.status();
  return make_archive(std::move(storage), std::move(tables));
}

std::optional<MetaSchema> MappedArchive::meta_schema() const {
  if (!tables_.meta) return std::nullopt;
  std::optional<MetaSchema> schema = tables_.meta->schema();
  if (!schema) invariant_failed("validated on open");
  return schema;
}

Result<BundleStringsView> MappedArchive::bundle_strings_checked(uint64_t b) const {
  if (b >= bundle_count()) invariant_failed("bundle " + std::to_string(b) + " is not in the bundle table");
  BundleEntry entry = tables_.bundle_table.entry(b);
  SV_ASSIGN_OR_RETURN(
      std::span<const uint8_t> block,
      bundle_block_bytes(bytes_.first(static_cast<size_t>(tables_.trailer_position)), entry.block_offset,
                         entry.block_length));
  if (check_flags_[b].load(std::memory_order_relaxed) == 1) return bundle_strings_in_place(block);
  SV_ASSIGN_OR_RETURN(BundleStringsView view, check_bundle_block(block, entry.doc_count));
  check_flags_[b].store(1, std::memory_order_relaxed);
  return view;
}

bool MappedArchive::bundle_checked(uint64_t b) const {
  return b < bundle_count() && check_flags_[b].load(std::memory_order_relaxed) == 1;
}

Result<DocumentRecordView> MappedArchive::document_blob_checked(uint64_t offset, uint64_t length) const {
  return archive::document_blob_checked(bytes_.first(static_cast<size_t>(tables_.trailer_position)), offset, length);
}

}  // namespace sorvane::archive
