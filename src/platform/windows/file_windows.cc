#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/fault_gate.h"
#include "platform/file.h"
#include "platform/file_access.h"
#include "platform/io_error.h"
#include "platform/windows/wide.h"

namespace sorvane::platform {
namespace {

using detail::pass_fault_gate;

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(FileAccess::handle(file)); }

Status last_error() { return os_error(static_cast<int>(GetLastError())); }

Result<std::wstring> wide_path(const std::string& path) {
  std::optional<std::wstring> wide = windows::utf8_to_wide(path);
  if (!wide) return io_error(IoErrorKind::kOther, "path is not valid UTF-8 or contains a NUL byte");
  return std::move(*wide);
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Whether `h`, opened with FILE_FLAG_OPEN_REPARSE_POINT, is a symbolic link
// or junction itself. Other reparse points (deduplicated or cloud files) are
// files to be read through, not links.
Result<bool> is_link_handle(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return last_error();
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Handles are not inherited by child processes (the default without
// SECURITY_ATTRIBUTES); sharing lets readers and renames proceed as POSIX
// would allow. With FILE_FLAG_OPEN_REPARSE_POINT in `flags` a symbolic link
// (or junction) is opened itself and then refused as kSymbolicLink; any
// other file is opened again the usual way.
Result<File> open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  SV_ASSIGN_OR_RETURN(std::wstring wide, wide_path(path));
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // A directory is refused as access denied here; say what it is, as POSIX does.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return io_error(IoErrorKind::kNotRegularFile, "Is a directory");
    }
    return os_error(static_cast<int>(code));
  }
  if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0) {
    Result<bool> link = is_link_handle(h);
    CloseHandle(h);
    if (!link.ok()) return link.status();
    if (*link) return io_error(IoErrorKind::kSymbolicLink, "the path is a symbolic link");
    return open_handle(path, access, disposition, flags & ~static_cast<DWORD>(FILE_FLAG_OPEN_REPARSE_POINT));
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return io_error(IoErrorKind::kNotRegularFile, "not a regular file");
  }
  return FileAccess::make(reinterpret_cast<intptr_t>(h), path);
}

Result<File> open_existing(const std::string& path, DWORD access, DWORD flags = 0) {
  SV_TRY(pass_fault_gate(FileOp::kOpen, path));
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened at all.
  return open_handle(path, access, OPEN_EXISTING, flags);
}

}  // namespace

void close_handle_quietly(intptr_t handle) noexcept { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Result<File> File::open_read(const std::string& path) { return open_existing(path, GENERIC_READ); }

Result<File> File::open_read_write(const std::string& path) {
  return open_existing(path, GENERIC_READ | GENERIC_WRITE);
}

Result<File> File::open_read_no_follow(const std::string& path) {
  return open_existing(path, GENERIC_READ, FILE_FLAG_OPEN_REPARSE_POINT);
}

Result<File> File::create_new(const std::string& path) {
  SV_TRY(pass_fault_gate(FileOp::kCreate, path));
  return open_handle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

// No permission bits to carry over: the new file has what the directory
// gives it, as before.
Status File::take_permissions_of(const std::string&) { return Status(); }

Result<uint64_t> File::length() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(*this), &size)) return last_error();
  return static_cast<uint64_t>(size.QuadPart);
}

// The volume serial number and the 64-bit file index of NTFS and FAT; ReFS
// has 128-bit indices, of which this keeps the low half.
Result<FileIdentity> File::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_of(*this), &info)) return last_error();
  return identity_of(info);
}

// A duplicated handle refers to the same file object, whose byte-range
// locks are released only when its last handle is closed.
Result<File> File::duplicate() const {
  HANDLE process = GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(process, handle_of(*this), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  return FileAccess::make(reinterpret_cast<intptr_t>(copy), path_);
}

Status File::read_exact_at(uint64_t offset, std::span<uint8_t> out) const {
  SV_TRY(pass_fault_gate(FileOp::kRead, path_, offset, {}, {}, out.size()));
  size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED overlapped = at_offset(offset + done);
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handle_of(*this), out.data() + done, chunk, &n, &overlapped)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return io_error(IoErrorKind::kUnexpectedEof, kUnexpectedEofText);
      return last_error();
    }
    if (n == 0) return io_error(IoErrorKind::kUnexpectedEof, kUnexpectedEofText);
    done += n;
  }
  return Status();
}

Status File::write_all_at(uint64_t offset, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return Status();
  SV_TRY(pass_fault_gate(FileOp::kWrite, path_, offset, bytes));
  size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED overlapped = at_offset(offset + done);
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(handle_of(*this), bytes.data() + done, chunk, &n, &overlapped)) return last_error();
    if (n == 0) return io_error(IoErrorKind::kWriteZero, kWriteZeroText);
    done += n;
  }
  return Status();
}

Status File::sync() {
  SV_TRY(pass_fault_gate(FileOp::kSync, path_));
  if (!FlushFileBuffers(handle_of(*this))) return last_error();
  return Status();
}

Status File::set_length(uint64_t length) {
  SV_TRY(pass_fault_gate(FileOp::kSetLength, path_, length));
  if (length > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return os_error(ERROR_INVALID_PARAMETER);
  }
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFileInformationByHandle(handle_of(*this), FileEndOfFileInfo, &info, sizeof info)) return last_error();
  return Status();
}

// Byte-range locks are mandatory here: a lock over the data would stop
// other handles from reading it. One byte far past any real data stands for
// the whole file, so the lock only excludes other lockers, as flock does.
constexpr uint64_t kLockOffset = 0x7FFFFFFFFFFFFFFEull;

Status File::try_lock_exclusive() {
  SV_TRY(pass_fault_gate(FileOp::kLock, path_));
  OVERLAPPED overlapped = at_offset(kLockOffset);
  if (LockFileEx(handle_of(*this), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
    return Status();
  }
  DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
    return io_error(IoErrorKind::kLocked, os_error_text(static_cast<int>(ERROR_LOCK_VIOLATION)));
  }
  return os_error(static_cast<int>(code));
}

Status File::unlock() {
  OVERLAPPED overlapped = at_offset(kLockOffset);
  if (!UnlockFileEx(handle_of(*this), 0, 1, 0, &overlapped)) return last_error();
  return Status();
}

Status File::close() {
  if (!is_open()) return Status();
  HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, kNoHandle));
  if (!CloseHandle(h)) return last_error();
  return Status();
}

namespace {

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// A name beside `target` that no file has: `<target>.old.<unique>`.
std::wstring aside_name(const std::wstring& target, unsigned attempt) {
  static std::atomic<uint32_t> counter{0};
  wchar_t suffix[64];
  swprintf(suffix, 64, L".old.%08lx%08x%04x", static_cast<unsigned long>(GetCurrentProcessId()),
           counter.fetch_add(1, std::memory_order_relaxed), attempt);
  return target + suffix;
}

// Windows will not replace a file that is open (or mapped) anywhere, even
// when every handle allows delete sharing, but it renames such a file. So
// the held target moves aside, the new file takes its name, and the old one
// is deleted: it vanishes once its last reader closes it, and a reader's map
// keeps showing the old bytes meanwhile. Between the two renames the name is
// missing for an instant; a crash there leaves both files under their
// temporary names. `refusal` is the error of the plain replace.
Status replace_held_target(const std::wstring& from, const std::wstring& to, DWORD refusal) {
  std::wstring aside;
  for (unsigned attempt = 0;; ++attempt) {
    aside = aside_name(to, attempt);
    if (MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) break;
    DWORD code = GetLastError();
    if ((code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) || attempt == 16) {
      // A reader that did not allow delete sharing holds it: nothing to do
      // but report the refusal.
      return os_error(static_cast<int>(refusal));
    }
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), kReplace)) {
    DWORD code = GetLastError();
    MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);  // the old file back, best effort
    return os_error(static_cast<int>(code));
  }
  // Best effort: a system that refuses to delete a mapped file keeps it
  // under the aside name.
  DeleteFileW(aside.c_str());
  return Status();
}

}  // namespace

Status rename_replacing(const std::string& from, const std::string& to) {
  SV_ASSIGN_OR_RETURN(std::wstring wide_from, wide_path(from));
  SV_ASSIGN_OR_RETURN(std::wstring wide_to, wide_path(to));
  SV_TRY(pass_fault_gate(FileOp::kRename, from, 0, {}, to));
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), kReplace)) return Status();
  DWORD code = GetLastError();
  // Only a file that is there and is no directory can be one held open.
  const DWORD target = GetFileAttributesW(wide_to.c_str());
  const bool target_held = (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) &&
                           GetFileAttributesW(wide_from.c_str()) != INVALID_FILE_ATTRIBUTES &&
                           target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!target_held) return os_error(static_cast<int>(code));
  return replace_held_target(wide_from, wide_to, code);
}

Status remove_file(const std::string& path) {
  SV_ASSIGN_OR_RETURN(std::wstring wide, wide_path(path));
  SV_TRY(pass_fault_gate(FileOp::kRemove, path));
  if (!DeleteFileW(wide.c_str())) return last_error();
  return Status();
}

Status sync_directory(const std::string& directory) {
  // Directory entries cannot be flushed on their own here; MoveFileExW's
  // WRITE_THROUGH already waits for the rename to reach the disk.
  return pass_fault_gate(FileOp::kSyncDirectory, directory);
}

// Opened for its attributes only, which needs no read access to the file,
// so that any file, directory or link can be asked; FILE_FLAG_BACKUP_SEMANTICS
// is what lets a directory be opened.
Result<FileIdentity> path_identity(const std::string& path, FollowLinks follow) {
  SV_ASSIGN_OR_RETURN(std::wstring wide, wide_path(path));
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow == FollowLinks::kNo ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL got = GetFileInformationByHandle(h, &info);
  Status failed = got ? Status() : last_error();
  CloseHandle(h);
  if (!got) return failed;
  return identity_of(info);
}

bool is_regular_file(const std::string& path) {
  Result<std::wstring> wide = wide_path(path);
  if (!wide.ok()) return false;
  DWORD attributes = GetFileAttributesW(wide->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace sorvane::platform
