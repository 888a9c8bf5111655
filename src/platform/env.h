// Reading the process environment.
#pragma once

#include <optional>
#include <string>

namespace sorvane::platform {

// The raw value of the variable `name`, or nothing when it is not set. On
// POSIX the bytes as they stand, which may be invalid UTF-8: callers that
// need text check it. On Windows the UTF-16 value converted to UTF-8, where
// an unpaired surrogate becomes bytes that are not valid UTF-8, so the same
// check refuses it.
std::optional<std::string> read_env_var(const std::string& name);

}  // namespace sorvane::platform
