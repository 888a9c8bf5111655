#include <windows.h>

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
  if (data_ != nullptr) UnmapViewOfFile(data_);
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
  HANDLE h = reinterpret_cast<HANDLE>(FileAccess::handle(file));
  HANDLE mapping = CreateFileMappingW(h, nullptr, PAGE_READONLY, static_cast<DWORD>(length >> 32),
                                      static_cast<DWORD>(length), nullptr);
  if (mapping == nullptr) return os_error(static_cast<int>(GetLastError()));
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
  DWORD code = GetLastError();
  // The view keeps the mapping alive on its own.
  CloseHandle(mapping);
  if (data == nullptr) return os_error(static_cast<int>(code));
  return MappedFile(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

}  // namespace sorvane::platform
