// Files, the only place that holds OS file handles. Every handle is
// close-on-exec, every failure is an io_error value (platform/io_error.h)
// with the system's text, and paths are UTF-8 bytes (converted to UTF-16 on
// Windows). Every mutating call passes the fault seam (platform/fault.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "common/result.h"
#include "common/status.h"
#include "platform/positioned_reader.h"

namespace sorvane::platform {

class File {
 public:
  File() = default;  // no file
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the file (and so releases its lock); a failing close is ignored:
  // call close() where it matters.
  ~File();

  // An existing regular file. A directory, FIFO, device or socket is refused
  // with kNotRegularFile without blocking on it. Neither open creates or
  // truncates anything.
  static Result<File> open_read(const std::string& path);
  static Result<File> open_read_write(const std::string& path);
  // A new empty file opened for reading and writing; kAlreadyExists when
  // `path` exists (O_EXCL / CREATE_NEW).
  static Result<File> create_new(const std::string& path);

  bool is_open() const { return handle_ != kNoHandle; }
  // The path the file was opened with, as given.
  const std::string& path() const { return path_; }

  Result<uint64_t> length() const;
  // Exactly out.size() bytes at `offset`; kUnexpectedEof when the file ends
  // first. Does not move position(); safe from several threads at once.
  Status read_exact_at(uint64_t offset, std::span<uint8_t> out) const;
  // All of `bytes` at `offset`. Does not move position().
  Status write_all_at(uint64_t offset, std::span<const uint8_t> bytes);

  // The streaming position: where write_all writes next. It is kept here,
  // not in the OS handle, so positioned calls never disturb it; a new File
  // starts at 0.
  uint64_t position() const { return position_; }
  void seek(uint64_t offset) { position_ = offset; }
  // All of `bytes` at position(), which then moves past them. On failure
  // the position stays where it was, though some bytes may have been written.
  Status write_all(std::span<const uint8_t> bytes);

  // Data and the metadata needed to read it back reach storage.
  Status sync();
  // Cuts or extends (with zero bytes) the file to `length`; position() is
  // left alone.
  Status set_length(uint64_t length);

  // An exclusive advisory lock on the whole file (flock / LockFileEx). Fails
  // at once with kLocked when another open handle holds it, even one of this
  // process. Released by unlock() or when the file is closed.
  Status try_lock_exclusive();
  Status unlock();

  // Closes now and reports the system's error; a closed File stays usable
  // only for is_open() and destruction.
  Status close();

 private:
  // An fd on POSIX, a HANDLE on Windows; -1 is "none" on both
  // (INVALID_HANDLE_VALUE is -1 too).
  static constexpr intptr_t kNoHandle = -1;

  File(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  // The platform sources' way to make Files and reach their handles.
  friend struct FileAccess;

  intptr_t handle_ = kNoHandle;
  uint64_t position_ = 0;
  std::string path_;
};

// A File read through the PositionedReader interface; the File must outlive
// it. Errors are the File's own.
class FileReader final : public PositionedReader {
 public:
  explicit FileReader(const File& file) : file_(file) {}
  Result<uint64_t> length() override { return file_.length(); }
  Status read_exact(uint64_t offset, std::span<uint8_t> out) override { return file_.read_exact_at(offset, out); }

 private:
  const File& file_;
};

// A new file beside `target`, named `<target>.tmp.<unique>`, created
// exclusively: never an existing file, never another writer's. Collisions
// with leftovers are retried under other names.
struct TempFile {
  File file;
  std::string path;
};
Result<TempFile> create_temp_beside(const std::string& target);

// Moves `from` onto `to`, replacing a file that is there, atomically where
// the system allows (rename / MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH). The new name is durable only after
// sync_directory(parent_directory(to)).
Status rename_replacing(const std::string& from, const std::string& to);
Status remove_file(const std::string& path);
// Makes a directory's entries (a created or renamed file's name) durable:
// opens the directory and syncs it. Nothing to do on Windows.
Status sync_directory(const std::string& directory);
// The directory that holds `path`: everything before its last separator,
// "." when it has none, "/" for a file in the root.
std::string parent_directory(const std::string& path);
// True for an existing regular file (symbolic links followed); false for a
// missing path, a directory, FIFO, device or socket.
bool is_regular_file(const std::string& path);

}  // namespace sorvane::platform
