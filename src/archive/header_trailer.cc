/*
 * Writes and reads the fixed 16-byte header and 104-byte trailer, and picks which trailer a reader
 * uses. The trailer holds five regions as offset/length pairs in one fixed order, which region_at
 * and kRegionNames share so that loops and error texts line up, then the document and bundle
 * counts and the magic. find_trailer_in_use reads and checks the header, tries the last 104 bytes,
 * and falls back to the header's 48-bit recovery offset only when that fails. read_trailer reaches
 * it through BytesReader over a memory span, and read_archive_trailer reaches it over an open
 * file.
 */
#include "archive/header_trailer.h"

#include <cstring>
#include <string>

#include "archive/errors.h"
#include "archive/format.h"
#include "common/le_bytes.h"

namespace sorvane::archive {
namespace {

// Indexed like region_at, so the i-th name labels the i-th region in parse errors.
constexpr const char* kRegionNames[5] = {"doc table", "bundle table", "sort index", "dictionary region",
                                         "metadata table"};

// The five regions in trailer order.
template <class T>
auto* region_at(T& t, size_t i) {
  // decltype keeps the pointers const when t is a const Trailer, so one template serves both
  // build_trailer and parse_trailer.
  decltype(&t.doc_table) all[5] = {&t.doc_table, &t.bundle_table, &t.sort_index, &t.dictionary, &t.metadata};
  return all[i];
}

Status validate_error(std::string text) { return archive_error(ArchiveErrorKind::kValidate, std::move(text)); }
Status header_error(std::string text) { return archive_error(ArchiveErrorKind::kHeader, std::move(text)); }

uint64_t stored_recovery_offset(const uint8_t* header) {
  // The offset is 48 bits: the low 32 at kRecoveryOffsetAt, the high 16 in the two bytes after.
  return uint64_t{load_u32(header + kRecoveryOffsetAt)} | uint64_t{load_u16(header + kRecoveryOffsetAt + 4)} << 32;
}

// Whether a trailer at `position` of a file of `length` bytes can be tried.
bool recovery_usable(std::optional<uint64_t> r, uint64_t length) {
  // Reached only after the length passed the minimum-size check in find_trailer_in_use. The
  // recovery trailer must start past the header and fit whole before the file's end.
  return r && *r >= kHeaderSize && *r <= length - kTrailerSize;
}

}  // namespace

FileHeader new_file_header() {
  // Value-initialised, so every byte not set below, the recovery offset included, is zero.
  FileHeader h{};
  std::memcpy(h.data(), kHeaderMagic.data(), kHeaderMagic.size());
  h[8] = kFormatVersion;
  h[9] = kLittleEndianByte;
  return h;
}

Status check_file_header(std::span<const uint8_t> first_bytes) {
  if (first_bytes.size() < kHeaderSize ||
      std::memcmp(first_bytes.data(), kHeaderMagic.data(), kHeaderMagic.size()) != 0) {
    return header_error("not a .sorvane file (missing magic \u2014 rebuild legacy archives from source HTML)");
  }
  if (first_bytes[8] != kFormatVersion) {
    return header_error("unsupported .sorvane version " + std::to_string(first_bytes[8]) + " (this build reads/writes " +
                        std::to_string(kFormatVersion) +
                        "; rebuild from source HTML or export with the original reader)");
  }
  if (first_bytes[9] != kLittleEndianByte) {
    return header_error("unsupported endianness byte " + std::to_string(first_bytes[9]) +
                        " (only little-endian is supported)");
  }
  return Status::ok_status();
}

std::optional<uint64_t> header_recovery_offset(std::span<const uint8_t> header) {
  if (header.size() < kHeaderSize) return std::nullopt;
  uint64_t r = stored_recovery_offset(header.data());
  // Zero is what a new header holds, so it means there is no recovery trailer.
  if (r == 0) return std::nullopt;
  return r;
}

Result<std::array<uint8_t, 6>> encode_recovery_offset(uint64_t position) {
  if (position >= kRecoveryOffsetLimit) {
    return validate_error("archive too large for an in-place append recovery offset");
  }
  std::array<uint8_t, 6> out{};
  // For example, 4294967312 stores 16 in the low four bytes and 1 in the high two; the limit check
  // keeps the high part within 16 bits.
  store_u32(out.data(), static_cast<uint32_t>(position));
  store_u16(out.data() + 4, static_cast<uint16_t>(position >> 32));
  return out;
}

TrailerBytes build_trailer(const Trailer& trailer) {
  TrailerBytes out{};
  // Region i takes 16 bytes at 16*i, offset then length, so the five regions fill bytes 0 to 79.
  for (size_t i = 0; i < 5; ++i) {
    store_u64(out.data() + 16 * i, region_at(trailer, i)->offset);
    store_u64(out.data() + 16 * i + 8, region_at(trailer, i)->length);
  }
  store_u64(out.data() + 80, trailer.doc_count);
  store_u64(out.data() + 88, trailer.bundle_count);
  std::memcpy(out.data() + kTrailerMagicAt, kTrailerMagic.data(), kTrailerMagic.size());
  return out;
}

Result<Trailer> parse_trailer(std::span<const uint8_t> bytes, uint64_t bound) {
  if (bytes.size() != kTrailerSize) {
    return validate_error("trailer must be " + std::to_string(kTrailerSize) + " bytes");
  }
  if (std::memcmp(bytes.data() + kTrailerMagicAt, kTrailerMagic.data(), kTrailerMagic.size()) != 0) {
    return validate_error("missing .sorvane footer magic (truncated or not an sorvane archive)");
  }
  Trailer t;
  for (size_t i = 0; i < 5; ++i) {
    Region* r = region_at(t, i);
    r->offset = load_u64(bytes.data() + 16 * i);
    r->length = load_u64(bytes.data() + 16 * i + 8);
    uint64_t end;
    // Checked before the bound, so a huge length cannot wrap around and look in range.
    if (__builtin_add_overflow(r->offset, r->length, &end)) {
      return validate_error(std::string(kRegionNames[i]) + " offset/len overflow");
    }
    // From find_trailer_in_use the bound is the trailer's own position, so every region must end
    // at or before the trailer's start. The counts read below are not checked here.
    if (r->offset < kHeaderSize || end > bound) {
      return validate_error(std::string(kRegionNames[i]) + " range lies outside the file");
    }
  }
  t.doc_count = load_u64(bytes.data() + 80);
  t.bundle_count = load_u64(bytes.data() + 88);
  return t;
}

Status BytesReader::read_exact(uint64_t offset, std::span<uint8_t> out) {
  // Comparing the offset first keeps size minus offset from wrapping.
  if (offset > bytes_.size() || bytes_.size() - offset < out.size()) {
    return archive_error(ArchiveErrorKind::kFileRead, std::string(kFillWholeBuffer));
  }
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return Status::ok_status();
}

Result<FoundTrailer> find_trailer_in_use(platform::PositionedReader& file, const TrailerCheck& accept) {
  SV_ASSIGN_OR_RETURN(uint64_t length, file.length());
  FileHeader header{};
  SV_TRY(file.read_exact(0, header));
  SV_TRY(check_file_header(header));
  std::optional<uint64_t> r = header_recovery_offset(header);
  // The header is read and checked first, so a file under 16 bytes fails with the reader's error
  // rather than this one.
  if (length < kMinArchiveSize) return validate_error("file too small to contain a trailer");

  auto trailer_at = [&file, &accept](uint64_t position) -> Result<FoundTrailer> {
    TrailerBytes bytes{};
    SV_TRY(file.read_exact(position, bytes));
    SV_ASSIGN_OR_RETURN(Trailer t, parse_trailer(bytes, position));
    FoundTrailer found{t, position};
    if (accept) SV_TRY(accept(found));
    return found;
  };
  // The end trailer is always tried first; a recovery offset left set is used only when the end
  // trailer fails.
  Result<FoundTrailer> at_end = trailer_at(length - kTrailerSize);
  if (at_end.ok()) return at_end;
  if (recovery_usable(r, length)) {
    Result<FoundTrailer> recovered = trailer_at(*r);
    if (recovered.ok()) return recovered;
  }
  // Either failure path returns the end trailer's error.
  return at_end;
}

Result<Trailer> read_trailer(std::span<const uint8_t> file) {
  // Checked here before any header read, so an in-memory file under kMinArchiveSize gets this
  // Validate error.
  if (file.size() < kMinArchiveSize) return validate_error("file too small to contain a trailer");
  BytesReader reader(file);
  SV_ASSIGN_OR_RETURN(FoundTrailer found, find_trailer_in_use(reader, nullptr));
  return found.trailer;
}

Result<FoundTrailer> read_archive_trailer(platform::PositionedReader& file) {
  return find_trailer_in_use(file, nullptr);
}

}  // namespace sorvane::archive
