// The 16-byte header at offset 0 and the 104-byte trailer at the end of the
// file, and how a reader finds the trailer: the last 104 bytes, or, when they
// are no valid trailer, the one at the header's recovery offset (left there
// by an in-place append that did not finish).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "common/result.h"
#include "common/status.h"
#include "platform/positioned_reader.h"

namespace sorvane::archive {

using FileHeader = std::array<uint8_t, 16>;
using TrailerBytes = std::array<uint8_t, 104>;

// Magic, version 12, little-endian, recovery offset 0.
FileHeader new_file_header();
// Header errors for a missing magic, another version or another byte order.
// The recovery offset is not looked at.
Status check_file_header(std::span<const uint8_t> first_bytes);
// None when fewer than 16 bytes are given or the stored offset is 0.
std::optional<uint64_t> header_recovery_offset(std::span<const uint8_t> header);
// The 6 bytes stored at header offset 10; Validate for 2^48 or more.
Result<std::array<uint8_t, 6>> encode_recovery_offset(uint64_t position);

struct Region {
  uint64_t offset = 0;
  uint64_t length = 0;

  bool operator==(const Region&) const = default;
};

struct Trailer {
  Region doc_table;
  Region bundle_table;
  Region sort_index;
  Region dictionary;
  Region metadata;
  uint64_t doc_count = 0;
  uint64_t bundle_count = 0;

  bool operator==(const Trailer&) const = default;
};

TrailerBytes build_trailer(const Trailer& trailer);
// Validate errors for a missing footer magic or a region that overflows,
// starts inside the header or ends after `bound` (the trailer's own offset).
Result<Trailer> parse_trailer(std::span<const uint8_t> bytes, uint64_t bound);

// The trailer of a whole file held in memory, with the recovery fall-back
// (find_trailer_in_use accepting every trailer that parses).
Result<Trailer> read_trailer(std::span<const uint8_t> file);

struct FoundTrailer {
  Trailer trailer;
  uint64_t position;
};

// What a caller requires of a trailer beyond parsing: the open checks the
// tables it points at, an append loads them. An error rejects the trailer.
using TrailerCheck = std::function<Status(const FoundTrailer&)>;

// The one choice of the trailer in use, shared by the open and the in-place
// append: the header first (FileRead when fewer than 16 bytes can be read,
// then Header), then the last 104 bytes; when they do not parse or `accept`
// rejects them, and the header's recovery offset is set, the trailer there.
// When neither is usable the last trailer's error is the answer: the
// recovery trailer's error is dropped.
Result<FoundTrailer> find_trailer_in_use(platform::PositionedReader& file, const TrailerCheck& accept);

// A whole file held in memory (a memory map) read through the same
// interface; a read past its end is FileRead "failed to fill whole buffer".
class BytesReader final : public platform::PositionedReader {
 public:
  explicit BytesReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  Result<uint64_t> length() override { return bytes_.size(); }
  Status read_exact(uint64_t offset, std::span<uint8_t> out) override;

 private:
  std::span<const uint8_t> bytes_;
};
// The trailer through a file opened for an in-place append. Checks the
// header first (a file shorter than 16 bytes fails as the reader's read
// error, not as a header error). The reader's own failures are returned as
// they are, so it gives them as FileRead errors.
Result<FoundTrailer> read_archive_trailer(platform::PositionedReader& file);

}  // namespace sorvane::archive
