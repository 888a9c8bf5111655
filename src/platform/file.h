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

// Which file a handle or a path names, however it was reached: the device
// and inode number on POSIX, the volume serial number and file index on
// Windows. Two equal identities are one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t index = 0;

  bool operator==(const FileIdentity&) const = default;
};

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
  // open_read that never follows a symbolic link in the last component:
  // kSymbolicLink when `path` is one (even a dangling one).
  static Result<File> open_read_no_follow(const std::string& path);
  // A new empty file opened for reading and writing, on POSIX readable and
  // writable by its owner only until take_permissions_of; kAlreadyExists
  // when `path` exists (O_EXCL / CREATE_NEW).
  static Result<File> create_new(const std::string& path);

  bool is_open() const { return handle_ != kNoHandle; }
  // The path the file was opened with, as given.
  const std::string& path() const { return path_; }

  Result<uint64_t> length() const;
  // The file this handle is open on, wherever its names have moved since.
  Result<FileIdentity> identity() const;
  // A second handle on the same open file (dup / DuplicateHandle): it shares
  // the lock, which stays held until every handle is closed, and starts at
  // position 0.
  Result<File> duplicate() const;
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

  // Gives this file, about to be renamed onto `target`, the permission bits
  // of the regular file there (links followed) and, where the process may
  // (as root), its owner and group; with no regular file there, the bits a
  // new file gets (0666 less the umask). Nothing on Windows, which has no
  // permission bits.
  Status take_permissions_of(const std::string& target);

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

// The file `<target>.tmp`, created exclusively and held under the exclusive
// lock, so that it is never an existing file and never another writer's. A
// leftover of that name that no handle holds locked (a build that died) is
// removed first; a symbolic link there is removed, never followed. kLocked
// when another writer holds the file; the create's error otherwise.
struct TempFile {
  File file;
  std::string path;
};
Result<TempFile> claim_temp_beside(const std::string& target);

// Moves `from` onto `to`, replacing a file that is there, atomically where
// the system allows (rename / MoveFileExW with REPLACE_EXISTING and
// WRITE_THROUGH). The new name is durable only after
// sync_directory(parent_directory(to)).
Status rename_replacing(const std::string& from, const std::string& to);
Status remove_file(const std::string& path);
// Removes `path` only while it names the file `held` is open on (a symbolic
// link there is not followed, so it never matches): kNotFound when nothing is
// there, kOther when another file is. Without other help there is a moment
// between the check and the removal; callers hold the file's lock so that
// every writer that keeps to it is shut out of that moment.
Status remove_file_if_held(const std::string& path, const File& held);
// The identity of the file at `path`; with kNoFollow that of a symbolic link
// itself, when it is one.
enum class FollowLinks : uint8_t { kYes, kNo };
Result<FileIdentity> path_identity(const std::string& path, FollowLinks follow);
// Whether `path` names the file `file` is open on now; false when either
// cannot be asked (nothing at `path` included).
bool path_names(const std::string& path, const File& file, FollowLinks follow);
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
