// The parts of MappedFile that are the same on every system; the system
// calls are in posix/mmap_posix.cc and windows/mmap_windows.cc.
#include "platform/mmap.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/fault_gate.h"
#include "platform/io_error.h"

namespace sorvane::platform {

// The moved-from map is left empty, with null data and size 0.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // Releases this map's own view before taking the other's, which the self-check keeps from
    // happening on a self-move.
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

Status MappedFile::check_length(uint64_t length) {
  // Both limits apply: on a 32-bit build size_t is the tighter one, so a length of 2^32 is refused
  // there.
  if (length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      length > std::numeric_limits<size_t>::max()) {
    return io_error(IoErrorKind::kOther, "memory map length overflows the signed size");
  }
  return Status();
}

Result<MappedFile> MappedFile::map(const File& file) {
  SV_ASSIGN_OR_RETURN(uint64_t length, file.length());
  return map_prefix(file, length);
}

Result<MappedFile> MappedFile::map_prefix(const File& file, uint64_t length) {
  SV_TRY(check_length(length));
  // The gate comes before the empty case, so mapping a zero-length file is still counted and can
  // be failed or stopped at.
  SV_TRY(detail::pass_fault_gate(FileOp::kMap, file.path(), length));
  if (length == 0) return MappedFile();
  SV_ASSIGN_OR_RETURN(const uint8_t* data, map_view(file, length));
  // check_length has already shown that `length` fits in size_t.
  return MappedFile(data, static_cast<size_t>(length));
}

}  // namespace sorvane::platform
