// Archive errors as Python exceptions: OSError with the error's display text
// as its one argument (so no errno and never a subclass such as
// FileNotFoundError), or ValueError where a metadata row or schema caused it.
#pragma once

#include <Python.h>

#include "common/status.h"

namespace sorvane::py {

// OSError for an archive error; any other failure as raise_status maps it.
PyObject* raise_archive_error(const Status& status);
// ValueError with the archive error's display text.
PyObject* raise_archive_value_error(const Status& status);

}  // namespace sorvane::py
