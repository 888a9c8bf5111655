// A read-only memory map of a whole file. The map stays valid after the
// File it was made from is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "platform/file.h"

namespace sorvane::platform {

class MappedFile {
 public:
  MappedFile() = default;  // an empty map
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the file's current length. A file of length 0 gives an empty map
  // without asking the system (which refuses empty maps); a length beyond
  // the largest signed 64-bit value or the address space is refused.
  static Result<MappedFile> map(const File& file);
  // Maps the first `length` bytes only: the part of a file that its writers
  // never cut, when the rest may be cut at any moment. `length` must not
  // pass the file's end (the caller has just read up to there); a page
  // beyond the end would fault when touched. Passes the fault seam as kMap.
  static Result<MappedFile> map_prefix(const File& file, uint64_t length);
  // The length test of map(): refuses what cannot be mapped.
  static Status check_length(uint64_t length);

  // Starts on a page boundary, so alignment in the map is alignment in the file.
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  size_t size() const { return size_; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The system's half, one per system: a read-only view of the first
  // `length` bytes (checked to fit the address space), and its release.
  static Result<const uint8_t*> map_view(const File& file, uint64_t length);
  void unmap();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace sorvane::platform
