// Errors of the columnar layer. They travel as Status values of code kInvalid
// (the Python layer raises ValueError with the text); the detail byte tells
// the kinds apart without parsing the text. Its values lie apart from the
// archive error kinds (1 to 7), which travel in the same byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/status.h"

namespace sorvane::arrow {

enum class ArrowErrorKind : uint8_t {
  kInvalidArgument = 0x41,  // "Invalid argument error: {}"
  kCompute = 0x42,          // "Compute error: {}"
};

Status arrow_error(ArrowErrorKind kind, std::string_view message);
inline Status compute_error(std::string_view message) { return arrow_error(ArrowErrorKind::kCompute, message); }
inline Status invalid_argument_error(std::string_view message) {
  return arrow_error(ArrowErrorKind::kInvalidArgument, message);
}

bool is_arrow_error(const Status& status, ArrowErrorKind kind);

}  // namespace sorvane::arrow
