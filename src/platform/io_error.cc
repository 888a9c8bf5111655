/*
 * Builds and reads back the platform layer's kIo statuses, with the IoErrorKind kept in the Status
 * detail byte.
 */
#include "platform/io_error.h"

#include <utility>

namespace sorvane::platform {

Status io_error(IoErrorKind kind, std::string text) {
  return Status(Code::kIo, std::move(text), static_cast<uint8_t>(kind));
}

std::optional<IoErrorKind> io_error_kind(const Status& status) {
  if (status.code() != Code::kIo) return std::nullopt;
  uint8_t detail = status.detail();
  // Only details from kOther to kInjected belong to this layer; any other kIo detail is another
  // subsystem's, so kInjected must stay the last kind.
  if (detail < static_cast<uint8_t>(IoErrorKind::kOther) || detail > static_cast<uint8_t>(IoErrorKind::kInjected)) {
    return std::nullopt;
  }
  return static_cast<IoErrorKind>(detail);
}

}  // namespace sorvane::platform
