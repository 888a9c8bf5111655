// The archive writers' output: a file behind an 8,192-byte buffer that counts
// every byte handed to it, so the position is known without asking the
// system. Failures are FileWrite errors naming the file's path. The first
// failure sticks: a writer whose bytes may have reached the file only in part
// no longer knows where it stands, so every later write or flush gives the
// same error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "archive/errors.h"
#include "common/result.h"
#include "platform/file.h"

namespace sorvane::archive {

inline constexpr size_t kWriteBufferSize = 8192;

class BufferedFileWriter {
 public:
  // Writes go to `file` from its streaming position, which the caller has
  // put at `position`.
  BufferedFileWriter(platform::File file, std::string path, uint64_t position);
  BufferedFileWriter(BufferedFileWriter&&) noexcept = default;
  BufferedFileWriter& operator=(BufferedFileWriter&&) noexcept = default;

  // The file offset at which the next byte will go.
  uint64_t position() const { return position_; }
  const std::string& path() const { return path_; }

  Status write(std::span<const uint8_t> bytes);
  Status write_zeros(size_t count);
  // Hands the buffered bytes to the system.
  Status flush();
  // Flushes and gives the file back.
  Result<platform::File> into_file() &&;

 private:
  Status write_through(std::span<const uint8_t> bytes, std::string_view write_zero_text);
  Status fail(Status error);

  platform::File file_;
  std::string path_;
  uint64_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
  Status failure_;
};

// A platform failure of `op` on `path` as FileWrite: the operation's text,
// the path and the system's text (or the fixed text of a write the system
// accepted no byte of).
Status file_write_error(IoOperation op, std::string_view path, const Status& io);

}  // namespace sorvane::archive
