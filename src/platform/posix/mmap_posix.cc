#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/file_access.h"
#include "platform/io_error.h"
#include "platform/mmap.h"

namespace sorvane::platform {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
  if (size_ != 0) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

Result<MappedFile> MappedFile::map(const File& file) {
  SV_ASSIGN_OR_RETURN(uint64_t length, file.length());
  if (length == 0) return MappedFile();
  if (length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      length > std::numeric_limits<size_t>::max()) {
    return io_error(IoErrorKind::kOther, "memory map length overflows the signed size");
  }
  void* data = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED,
                      static_cast<int>(FileAccess::handle(file)), 0);
  if (data == MAP_FAILED) return os_error(errno);
  return MappedFile(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

}  // namespace sorvane::platform
