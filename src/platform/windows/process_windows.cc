#include "platform/process.h"

namespace sorvane::platform {

// Windows makes every process afresh: none carries a copy of another's
// memory, so an object is always in the process that made it.
ProcessStamp::ProcessStamp() = default;

bool ProcessStamp::is_current() const { return true; }

}  // namespace sorvane::platform
