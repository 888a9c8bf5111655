// The environment read, apart from the parse so that the parse stays free of
// the platform layer.
#include <string>

#include "platform/env.h"
#include "sweep/batch_budget.h"

namespace sorvane::sweep {

std::optional<std::string> read_batch_bytes_variable() {
  return platform::read_env_var(std::string(kBatchBytesVariable));
}

uint64_t read_batch_budget() {
  const std::optional<std::string> value = read_batch_bytes_variable();
  return parse_batch_budget(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

}  // namespace sorvane::sweep
