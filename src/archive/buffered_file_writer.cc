/*
 * Buffers archive output in a heap array of kWriteBufferSize bytes, forwards it to a platform
 * file, and advances a byte position on each accepted write. write and write_zeros fill the
 * buffer; flush and into_file drain it. write_through is the only path to the file, and its errors
 * pass through fail, which stores them for every later call.
 */
#include "archive/buffered_file_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/io_error.h"

namespace sorvane::archive {

Status file_write_error(IoOperation op, std::string_view path, const Status& io) {
  return archive_error(ArchiveErrorKind::kFileWrite, io_error_text(op, path, io.message()));
}

BufferedFileWriter::BufferedFileWriter(platform::File file, std::string path, uint64_t position)
    : file_(std::move(file)),
      path_(std::move(path)),
      position_(position),
      buffer_(std::make_unique<uint8_t[]>(kWriteBufferSize)) {}

Status BufferedFileWriter::fail(Status error) {
  failure_ = error;
  return error;
}

// A write the system took no byte of has a fixed text and no path; every
// other failure names the path and the system's text.
Status BufferedFileWriter::write_through(std::span<const uint8_t> bytes, std::string_view write_zero_text) {
  Status written = file_.write_all(bytes);
  if (written.ok()) return written;
  if (platform::io_error_kind(written) == platform::IoErrorKind::kWriteZero) {
    return fail(archive_error(ArchiveErrorKind::kFileWrite, std::string(write_zero_text)));
  }
  return fail(file_write_error(IoOperation::kWrite, path_, written));
}

Status BufferedFileWriter::flush() {
  if (!failure_.ok()) return failure_;
  if (buffered_ == 0) return Status::ok_status();
  SV_TRY(write_through({buffer_.get(), buffered_}, kWriteBufferedData));
  // The reset comes only after a successful write, so a failed flush leaves buffered_ as it was.
  buffered_ = 0;
  return Status::ok_status();
}

Status BufferedFileWriter::write(std::span<const uint8_t> bytes) {
  if (!failure_.ok()) return failure_;
  if (bytes.empty()) return Status::ok_status();
  // With 8,000 bytes buffered, a 500-byte write exceeds the 192 left, so the buffer is flushed and
  // the 500 bytes are copied in. A 10,000-byte write is flushed past and written directly.
  if (bytes.size() > kWriteBufferSize - buffered_) {
    SV_TRY(flush());
    // What fills the buffer anyway goes straight to the file, uncopied.
    if (bytes.size() >= kWriteBufferSize) {
      SV_TRY(write_through(bytes, kWriteWholeBuffer));
      // The position grows only after the file took the bytes; a failed write leaves it unchanged.
      position_ += bytes.size();
      return Status::ok_status();
    }
  }
  std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
  position_ += bytes.size();
  return Status::ok_status();
}

Status BufferedFileWriter::write_zeros(size_t count) {
  static constexpr uint8_t kZeros[64] = {};
  while (count > 0) {
    // Zeros go through write in pieces of at most 64 bytes, so 150 zeros become 64, 64 and 22.
    size_t n = std::min(count, sizeof kZeros);
    SV_TRY(write({kZeros, n}));
    count -= n;
  }
  return Status::ok_status();
}

Result<platform::File> BufferedFileWriter::into_file() && {
  // The flush must come first, or bytes still in the buffer would never reach the returned file.
  SV_TRY(flush());
  return std::move(file_);
}

}  // namespace sorvane::archive
