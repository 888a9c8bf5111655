// How many processors this process may run on.
#pragma once

namespace sorvane::platform {

// The processors in the process's affinity (sched_getaffinity on Linux,
// the process affinity mask or active processor count on Windows); 1 when
// the system cannot tell. Never 0.
unsigned available_processors();

}  // namespace sorvane::platform
