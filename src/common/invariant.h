// Broken invariants. They never happen for data the core built itself; they
// end the current call (src/py turns InvariantError into the module's
// internal-error exception) instead of the process.
#pragma once

#include <stdexcept>
#include <string>

namespace sorvane {

class InvariantError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] inline void invariant_failed(const std::string& message) {
  throw InvariantError(message);
}

}  // namespace sorvane
