// Unique temporary names beside a target, and path helpers that need no OS call.
#include <atomic>
#include <cstdio>
#include <random>
#include <string>

#include "platform/file.h"
#include "platform/io_error.h"

namespace sorvane::platform {
namespace {

// Leftovers of earlier runs can hold any name; a few random ones will do.
constexpr int kTempAttempts = 64;

uint64_t fresh_suffix() {
  // Seeded once from the system's entropy; the counter keeps two threads
  // that race here apart.
  static const uint64_t seed = [] {
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device();
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t n = seed + 0x9E3779B97F4A7C15ull * counter.fetch_add(1, std::memory_order_relaxed);
  // splitmix64 finaliser: spreads consecutive counters over the whole range.
  n = (n ^ (n >> 30)) * 0xBF58476D1CE4E5B9ull;
  n = (n ^ (n >> 27)) * 0x94D049BB133111EBull;
  return n ^ (n >> 31);
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

Result<TempFile> create_temp_beside(const std::string& target) {
  Status last;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp.%016llx", static_cast<unsigned long long>(fresh_suffix()));
    std::string path = target + suffix;
    Result<File> file = File::create_new(path);
    if (file.ok()) return TempFile{std::move(file).value(), std::move(path)};
    last = std::move(file).take_error();
    if (io_error_kind(last) != IoErrorKind::kAlreadyExists) break;
  }
  return last;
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
