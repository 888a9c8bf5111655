/*
 * Builds columnar-layer errors as kInvalid Status values whose text starts with the kind's prefix
 * and whose detail byte holds the kind, and tests a Status for a kind.
 */
#include "sweep/arrow/error.h"

#include <string>

namespace sorvane::arrow {

Status arrow_error(ArrowErrorKind kind, std::string_view message) {
  std::string text = kind == ArrowErrorKind::kCompute ? "Compute error: " : "Invalid argument error: ";
  text += message;
  return Status(Code::kInvalid, std::move(text), static_cast<uint8_t>(kind));
}

bool is_arrow_error(const Status& status, ArrowErrorKind kind) {
  return status.code() == Code::kInvalid && status.detail() == static_cast<uint8_t>(kind);
}

}  // namespace sorvane::arrow
