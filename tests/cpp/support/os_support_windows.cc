/*
 * Windows versions of the test support calls. They count and pin the process's allowed processors,
 * and set environment variables through the wide-character API after converting the UTF-8 names
 * and values. They also give the Win32 error codes the tests expect for a missing file and for a
 * write to a read-only one.
 */
#include <windows.h>

#include <bit>
#include <cstdint>

#include "os_support.h"
#include "wide_text_windows.h"

namespace sorvane::test_support {

unsigned affinity_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 0;
  // Counts the set bits of the process affinity mask: mask 0b1011 gives 3. Returns 0 if the mask
  // cannot be read.
  return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process_mask)));
}

bool pin_to_first_processor() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0) return false;
  // ~m + 1 equals -m, so m & -m keeps only the lowest set bit: 0b1100 gives 0b0100, leaving the
  // process on the first processor it was allowed.
  return SetProcessAffinityMask(GetCurrentProcess(), process_mask & (~process_mask + 1)) != 0;
}

// The system's environment, which platform::read_env_var reads.
bool set_env(const std::string& name, const std::optional<std::string>& value) {
  return SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr) != 0;
}

std::string set_env_not_unicode(const std::string& name) {
  // A lone high surrogate cannot be converted to UTF-8, so this value exercises the reader's
  // non-Unicode path.
  SetEnvironmentVariableW(wide(name).c_str(), L" 12\xD800 ");
  return " 12\xED\xA0\x80 ";  // the surrogate's own three bytes: no valid UTF-8
}

int not_found_code() { return ERROR_FILE_NOT_FOUND; }
int write_on_read_only_code() { return ERROR_ACCESS_DENIED; }

}  // namespace sorvane::test_support
