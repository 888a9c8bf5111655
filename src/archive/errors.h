// ArchiveError: the error of every archive operation. It travels inside a
// sorvane::Status whose message is the error's display text and whose detail
// byte is the kind, so the core's Result<T> and SV_TRY carry it unchanged;
// archive_error_of() gives the kind and payload back where a caller has to
// tell kinds apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"

namespace sorvane::archive {

enum class ArchiveErrorKind : uint8_t {
  kParse,
  kSerialize,
  kDeserialize,
  kHeader,
  kValidate,
  kFileRead,
  kFileWrite,
};

class ArchiveError {
 public:
  ArchiveError(ArchiveErrorKind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

  ArchiveErrorKind kind() const { return kind_; }
  // The message, or for the two file kinds the I/O error's text.
  const std::string& payload() const { return payload_; }
  // "Failed to validate archive: ..." and the like.
  std::string display() const;
  // The kind's name and the payload's debugging form: Validate("...").
  std::string debug() const;
  Status to_status() const;

 private:
  ArchiveErrorKind kind_;
  std::string payload_;
};

std::string_view archive_error_kind_name(ArchiveErrorKind kind);

// A failed Status carrying an ArchiveError.
Status archive_error(ArchiveErrorKind kind, std::string payload);
// The ArchiveError inside a Status made by archive_error, or nothing.
std::optional<ArchiveError> archive_error_of(const Status& status);

// ---- I/O error texts (the payload of FileRead and FileWrite) ----

enum class IoOperation : uint8_t { kOpen, kCreate, kRead, kSeek, kWrite, kSync, kSetLength, kSetPermissions };

// "failed to open file `{path}`: {system text}" and the like.
std::string io_error_text(IoOperation op, std::string_view path, std::string_view system_text);
// "failed to rename file from {from} to {to}: {system text}".
std::string io_rename_error_text(std::string_view from, std::string_view to, std::string_view system_text);

// Conditions with a fixed text and no path.
inline constexpr std::string_view kFillWholeBuffer = "failed to fill whole buffer";
inline constexpr std::string_view kWriteWholeBuffer = "failed to write whole buffer";
inline constexpr std::string_view kWriteBufferedData = "failed to write the buffered data";

}  // namespace sorvane::archive
