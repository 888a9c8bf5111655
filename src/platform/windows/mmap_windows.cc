/*
 * MappedFile's Windows side creates a read-only mapping object of exactly length bytes over the
 * file's handle, maps a view of it and closes the mapping handle at once; unmapping releases that
 * view.
 */
#include <windows.h>

#include <cstdint>

#include "platform/file_access.h"
#include "platform/io_error.h"
#include "platform/mmap.h"

namespace sorvane::platform {

void MappedFile::unmap() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

Result<const uint8_t*> MappedFile::map_view(const File& file, uint64_t length) {
  HANDLE h = reinterpret_cast<HANDLE>(FileAccess::handle(file));
  HANDLE mapping = CreateFileMappingW(h, nullptr, PAGE_READONLY, static_cast<DWORD>(length >> 32),
                                      static_cast<DWORD>(length), nullptr);
  if (mapping == nullptr) return os_error(static_cast<int>(GetLastError()));
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
  // Read before CloseHandle, which could overwrite the thread's last error.
  DWORD code = GetLastError();
  // The view keeps the mapping alive on its own.
  CloseHandle(mapping);
  if (data == nullptr) return os_error(static_cast<int>(code));
  return static_cast<const uint8_t*>(data);
}

}  // namespace sorvane::platform
