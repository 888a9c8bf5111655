// Reading a file at given offsets, without a current position. Implemented
// by File (FileReader) and by in-memory stand-ins in tests.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"
#include "common/status.h"

namespace sorvane::platform {

class PositionedReader {
 public:
  virtual ~PositionedReader() = default;
  virtual Result<uint64_t> length() = 0;
  // Exactly out.size() bytes from `offset`; a read that meets the end of the
  // file is a failure.
  virtual Status read_exact(uint64_t offset, std::span<uint8_t> out) = 0;
};

}  // namespace sorvane::platform
