// The few system calls that tests make themselves, with a body per system.
#pragma once

#include <optional>
#include <string>

namespace sorvane::test_support {

// The processors in this process's affinity, asked of the system directly.
unsigned affinity_processor_count();
// Narrows this process's affinity to its first processor; false on failure.
bool pin_to_first_processor();

// Sets the environment variable `name`, or removes it for nothing.
bool set_env(const std::string& name, const std::optional<std::string>& value);
// Sets `name` to a value that is not valid Unicode in the system's own
// encoding (bytes 0xFF 0xFE on POSIX, an unpaired surrogate on Windows) and
// gives the bytes that platform::read_env_var should hand back for it.
std::string set_env_not_unicode(const std::string& name);

// OS error codes, as platform::os_error_text takes them: a missing file, and
// a write through a handle opened for reading.
int not_found_code();
int write_on_read_only_code();

#ifndef _WIN32
// Whether another open file description holds the exclusive lock on the file
// at `path` (false when it cannot be opened).
bool locked_elsewhere(const std::string& path);
#endif

}  // namespace sorvane::test_support

// Skips the current test where it cannot make symbolic links: MinGW's
// std::filesystem makes none, and Windows grants them only with a privilege.
#ifdef _WIN32
#define SORVANE_SKIP_WITHOUT_SYMLINKS() \
  GTEST_SKIP() << "makes symbolic links, which MinGW's std::filesystem cannot (and Windows allows only with a privilege)"
#else
#define SORVANE_SKIP_WITHOUT_SYMLINKS() static_cast<void>(0)
#endif
