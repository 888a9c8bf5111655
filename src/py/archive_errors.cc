/*
 * Turns a failed Status into a Python exception: an archive error becomes OSError or ValueError
 * with just its message, and any other failure goes through raise_status.
 */
#include "py/archive_errors.h"

#include "archive/errors.h"
#include "py/errors.h"

namespace sorvane::py {

PyObject* raise_archive_error(const Status& status) {
  if (!archive::archive_error_of(status)) return raise_status(status);
  return raise(PyExc_OSError, status.message());
}

PyObject* raise_archive_value_error(const Status& status) {
  if (!archive::archive_error_of(status)) return raise_status(status);
  return raise(PyExc_ValueError, status.message());
}

}  // namespace sorvane::py
