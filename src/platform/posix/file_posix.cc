#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/fault_gate.h"
#include "platform/file.h"
#include "platform/file_access.h"
#include "platform/io_error.h"

namespace sorvane::platform {
namespace {

using detail::pass_fault_gate;

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

int fd_of(const File& file) { return static_cast<int>(FileAccess::handle(file)); }

Status last_error() { return os_error(errno); }

// Retries a call that failed with EINTR; gives its result or -1 with errno set.
template <class Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto rc = call();
    if (rc != -1 || errno != EINTR) return rc;
  }
}

// A NUL byte would cut the path short at the system call and name another file.
Status check_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return io_error(IoErrorKind::kOther, "path contains a NUL byte");
  return Status();
}

// Refuses anything but a regular file. The descriptor was opened with
// O_NONBLOCK so that a FIFO without a writer could not hold the open up;
// for a regular file the flag is cleared again.
Status require_regular_file(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return io_error(IoErrorKind::kNotRegularFile, os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return io_error(IoErrorKind::kNotRegularFile, "not a regular file");
  int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return last_error();
  return Status();
}

Result<File> open_existing(const std::string& path, int access) {
  SV_TRY(check_path(path));
  SV_TRY(pass_fault_gate(FileOp::kOpen, path));
  int fd = retry_interrupted([&] { return ::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd == -1) {
    // O_NOFOLLOW reports a symbolic link as ELOOP; other systems say EMLINK.
    if ((access & O_NOFOLLOW) != 0 && (errno == ELOOP || errno == EMLINK)) {
      return io_error(IoErrorKind::kSymbolicLink, os_error_text(errno));
    }
    return last_error();
  }
  Status regular = require_regular_file(fd);
  if (!regular.ok()) {
    close_handle_quietly(fd);
    return regular;
  }
  return FileAccess::make(fd, path);
}

// The umask, read without changing it where Linux shows it (4.7 and later);
// elsewhere it can only be read by setting it and putting it back.
mode_t current_umask() {
  int fd = retry_interrupted([] { return ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); });
  if (fd != -1) {
    char status[4096];
    ssize_t n = retry_interrupted([&] { return ::read(fd, status, sizeof status - 1); });
    close_handle_quietly(fd);
    if (n > 0) {
      status[n] = '\0';
      unsigned mask = 0;
      const char* line = std::strstr(status, "\nUmask:");
      if (line != nullptr && std::sscanf(line + 7, "%o", &mask) == 1) return static_cast<mode_t>(mask & 0777);
    }
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

Status check_range(uint64_t offset, uint64_t size) {
  if (offset > kMaxOffset || size > kMaxOffset - offset) return os_error(EINVAL);
  return Status();
}

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

void close_handle_quietly(intptr_t handle) noexcept { ::close(static_cast<int>(handle)); }

Result<File> File::open_read(const std::string& path) { return open_existing(path, O_RDONLY); }

Result<File> File::open_read_write(const std::string& path) { return open_existing(path, O_RDWR); }

Result<File> File::open_read_no_follow(const std::string& path) { return open_existing(path, O_RDONLY | O_NOFOLLOW); }

Result<File> File::create_new(const std::string& path) {
  SV_TRY(check_path(path));
  SV_TRY(pass_fault_gate(FileOp::kCreate, path));
  // Its owner's alone while it is written: a handle opened by another now
  // would read whatever is written later.
  int fd = retry_interrupted(
      [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600); });
  if (fd == -1) return last_error();
  return FileAccess::make(fd, path);
}

// The POSIX side alone: Windows has no permission bits, and its files keep
// what the directory gives them.
Status File::take_permissions_of(const std::string& target) {
  SV_TRY(check_path(target));
  SV_TRY(pass_fault_gate(FileOp::kSetPermissions, path_));
  const int fd = fd_of(*this);
  mode_t mode = 0;
  struct stat replaced;
  if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    mode = replaced.st_mode & 0777;  // the permission bits; no set-id or sticky bit
    struct stat own;
    if (::fstat(fd, &own) != 0) return last_error();
    // Owner and group first, as changing them may clear bits. Only root may
    // give a file away: elsewhere (EPERM), or for an owner this system cannot
    // map (EINVAL), the file stays the builder's.
    if ((own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid) &&
        ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && errno != EPERM && errno != EINVAL) {
      return last_error();
    }
  } else {
    mode = 0666 & ~current_umask();  // what a new file gets
  }
  if (retry_interrupted([&] { return ::fchmod(fd, mode); }) != 0) return last_error();
  return Status();
}

Result<uint64_t> File::length() const {
  struct stat st;
  if (::fstat(fd_of(*this), &st) != 0) return last_error();
  return static_cast<uint64_t>(st.st_size);
}

Result<FileIdentity> File::identity() const {
  struct stat st;
  if (::fstat(fd_of(*this), &st) != 0) return last_error();
  return identity_of(st);
}

Result<File> File::duplicate() const {
  int fd = ::fcntl(fd_of(*this), F_DUPFD_CLOEXEC, 0);
  if (fd == -1) return last_error();
  return FileAccess::make(fd, path_);
}

Status File::read_exact_at(uint64_t offset, std::span<uint8_t> out) const {
  SV_TRY(pass_fault_gate(FileOp::kRead, path_, offset, {}, {}, out.size()));
  SV_TRY(check_range(offset, out.size()));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = retry_interrupted([&] {
      return ::pread(fd_of(*this), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    });
    if (n == -1) return last_error();
    if (n == 0) return io_error(IoErrorKind::kUnexpectedEof, kUnexpectedEofText);
    done += static_cast<size_t>(n);
  }
  return Status();
}

Status File::write_all_at(uint64_t offset, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return Status();
  SV_TRY(pass_fault_gate(FileOp::kWrite, path_, offset, bytes));
  SV_TRY(check_range(offset, bytes.size()));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = retry_interrupted([&] {
      return ::pwrite(fd_of(*this), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
    if (n == -1) return last_error();
    if (n == 0) return io_error(IoErrorKind::kWriteZero, kWriteZeroText);
    done += static_cast<size_t>(n);
  }
  return Status();
}

Status File::sync() {
  SV_TRY(pass_fault_gate(FileOp::kSync, path_));
#if defined(__APPLE__)
  // fsync there reaches the drive but not its platters.
  if (::fcntl(fd_of(*this), F_FULLFSYNC) == 0) return Status();
#endif
#if defined(__linux__)
  // The size counts as metadata needed to read the data back, so a grown
  // or cut file is synced whole.
  int rc = retry_interrupted([&] { return ::fdatasync(fd_of(*this)); });
#else
  int rc = retry_interrupted([&] { return ::fsync(fd_of(*this)); });
#endif
  if (rc != 0) return last_error();
  return Status();
}

Status File::set_length(uint64_t length) {
  SV_TRY(pass_fault_gate(FileOp::kSetLength, path_, length));
  SV_TRY(check_range(length, 0));
  if (retry_interrupted([&] { return ::ftruncate(fd_of(*this), static_cast<off_t>(length)); }) != 0) {
    return last_error();
  }
  return Status();
}

Status File::try_lock_exclusive() {
  SV_TRY(pass_fault_gate(FileOp::kLock, path_));
  if (retry_interrupted([&] { return ::flock(fd_of(*this), LOCK_EX | LOCK_NB); }) == 0) return Status();
  int code = errno;
  if (code == EWOULDBLOCK) return io_error(IoErrorKind::kLocked, os_error_text(code));
  return os_error(code);
}

Status File::unlock() {
  if (retry_interrupted([&] { return ::flock(fd_of(*this), LOCK_UN); }) != 0) return last_error();
  return Status();
}

Status File::close() {
  if (!is_open()) return Status();
  int fd = static_cast<int>(std::exchange(handle_, kNoHandle));
  // Never retried: on Linux the descriptor is gone even when close fails.
  if (::close(fd) != 0 && errno != EINTR) return last_error();
  return Status();
}

Status rename_replacing(const std::string& from, const std::string& to) {
  SV_TRY(check_path(from));
  SV_TRY(check_path(to));
  SV_TRY(pass_fault_gate(FileOp::kRename, from, 0, {}, to));
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return Status();
}

Status remove_file(const std::string& path) {
  SV_TRY(check_path(path));
  SV_TRY(pass_fault_gate(FileOp::kRemove, path));
  if (::unlink(path.c_str()) != 0) return last_error();
  return Status();
}

Status sync_directory(const std::string& directory) {
  SV_TRY(check_path(directory));
  SV_TRY(pass_fault_gate(FileOp::kSyncDirectory, directory));
  int fd = retry_interrupted([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1) return last_error();
  int rc = retry_interrupted([&] { return ::fsync(fd); });
  int code = errno;
  close_handle_quietly(fd);
  // Some file systems cannot sync a directory and say so with EINVAL; their
  // entries are as durable as they will get.
  if (rc != 0 && code != EINVAL) return os_error(code);
  return Status();
}

Result<FileIdentity> path_identity(const std::string& path, FollowLinks follow) {
  SV_TRY(check_path(path));
  struct stat st;
  int rc = follow == FollowLinks::kYes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return last_error();
  return identity_of(st);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return check_path(path).ok() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace sorvane::platform
