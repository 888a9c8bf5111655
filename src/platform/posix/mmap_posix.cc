/*
 * MappedFile's POSIX side maps a file's first length bytes read-only and shared with mmap, and
 * unmaps them; a failed map becomes an error status from errno.
 */
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_access.h"
#include "platform/io_error.h"
#include "platform/mmap.h"

namespace sorvane::platform {

void MappedFile::unmap() {
  // Only a nonzero size_ reaches munmap, and the reset after it makes a repeat call do nothing.
  if (size_ != 0) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

Result<const uint8_t*> MappedFile::map_view(const File& file, uint64_t length) {
  void* data = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED,
                      static_cast<int>(FileAccess::handle(file)), 0);
  if (data == MAP_FAILED) return os_error(errno);
  return static_cast<const uint8_t*>(data);
}

}  // namespace sorvane::platform
