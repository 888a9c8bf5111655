#include <cstdlib>

#include "platform/env.h"

namespace sorvane::platform {

std::optional<std::string> read_env_var(const std::string& name) {
  // A name with '=' or NUL cannot be set; getenv would look up another one.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace sorvane::platform
