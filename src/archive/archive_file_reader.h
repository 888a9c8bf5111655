// An archive file read at given offsets, for the open and the in-place
// append, its failures as FileRead: an exact read that meets the end has the
// fixed text "failed to fill whole buffer"; any other failure the system's
// text, alone (as the open reports it) or after the operation and the path
// (as the append does).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"
#include "common/status.h"
#include "platform/file.h"
#include "platform/positioned_reader.h"

namespace sorvane::archive {

class ArchiveFileReader final : public platform::PositionedReader {
 public:
  enum class Texts : uint8_t { kSystemOnly, kWithPath };

  // The file must outlive the reader. With `fixed_length`, length() gives it
  // instead of asking the file, so that one pass judges everything it reads
  // against one length however the file changes meanwhile.
  ArchiveFileReader(const platform::File& file, Texts texts, std::optional<uint64_t> fixed_length = std::nullopt)
      : file_(file), texts_(texts), fixed_length_(fixed_length) {}

  Result<uint64_t> length() override;
  Status read_exact(uint64_t offset, std::span<uint8_t> out) override;

 private:
  Status read_error(bool seeking, const Status& io) const;

  const platform::File& file_;
  Texts texts_;
  std::optional<uint64_t> fixed_length_;
};

}  // namespace sorvane::archive
