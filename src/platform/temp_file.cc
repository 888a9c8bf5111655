// The temporary file beside a target, and path helpers that need no OS call.
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/io_error.h"

namespace sorvane::platform {
namespace {

// Each round either claims the name or clears away what stood there; the
// rounds run out only while other writers keep taking and dropping it.
constexpr int kClaimRounds = 8;

bool has_kind(const Status& status, IoErrorKind kind) { return io_error_kind(status) == kind; }

Status held_by_another_writer() {
  return io_error(IoErrorKind::kLocked, "the temporary file is held by another writer");
}

// What stands at `path` when the exclusive create found the name taken. A
// symbolic link is removed, never followed; a file that no handle holds
// locked is what a writer that died left behind, and is removed while this
// side holds its lock; a file another writer holds is theirs (kLocked).
Status clear_leftover(const std::string& path) {
  Result<File> existing = File::open_read_no_follow(path);
  if (!existing.ok()) {
    if (has_kind(existing.status(), IoErrorKind::kNotFound)) return Status();  // gone meanwhile
    if (!has_kind(existing.status(), IoErrorKind::kSymbolicLink)) return existing.status();
    Status removed = remove_file(path);
    if (!removed.ok() && !has_kind(removed, IoErrorKind::kNotFound)) return removed;
    return Status();
  }
  Status locked = existing->try_lock_exclusive();
  if (has_kind(locked, IoErrorKind::kLocked)) return held_by_another_writer();
  SV_TRY(locked);
  // Another file at the name by now belongs to whoever put it there; the
  // next round looks at it afresh.
  Status removed = remove_file_if_held(path, *existing);
  if (!removed.ok() && !has_kind(removed, IoErrorKind::kNotFound) && !has_kind(removed, IoErrorKind::kOther)) {
    return removed;
  }
  return Status();
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

Result<TempFile> claim_temp_beside(const std::string& target) {
  const std::string path = target + ".tmp";
  for (int round = 0; round < kClaimRounds; ++round) {
    Result<File> created = File::create_new(path);
    if (created.ok()) {
      // Until the lock is taken another writer may take the new file for a
      // leftover and remove it: it is ours only if, locked, it is still there.
      Status locked = created->try_lock_exclusive();
      if (locked.ok() && path_names(path, *created, FollowLinks::kNo)) {
        return TempFile{std::move(created).value(), path};
      }
      if (!locked.ok() && !has_kind(locked, IoErrorKind::kLocked)) {
        (void)remove_file_if_held(path, *created);  // the lock failed itself: leave nothing behind
        return locked;
      }
      continue;  // taken for a leftover by another writer: theirs to remove
    }
    if (!has_kind(created.status(), IoErrorKind::kAlreadyExists)) return created.status();
    SV_TRY(clear_leftover(path));
  }
  return held_by_another_writer();
}

std::string parent_directory(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;  // drop the last component
  if (end == 0) return ".";
  size_t cut = end;
  while (cut > 0 && is_separator(path[cut - 1])) --cut;  // and the separators before it
  if (cut == 0) return path.substr(0, 1);                  // the root
#ifdef _WIN32
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
#endif
  return path.substr(0, cut);
}

}  // namespace sorvane::platform
