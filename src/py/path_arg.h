// The path converter: anything os.fspath accepts that turns into a str.
#pragma once

#include <Python.h>

#include <string>

namespace sorvane::py {

struct PathArg {
  // The platform's path, without loss (on POSIX the file-system encoding
  // with its escapes for undecodable bytes; UTF-8 elsewhere).
  std::string native;
  // As the caller wrote it, with parts that are not valid Unicode shown as
  // U+FFFD: what reprs and messages show.
  std::string display;
};

// False with the exception set: os.fspath's own TypeError; TypeError naming
// "bytes" and "str" for a bytes path; ValueError "embedded null character in
// path" for a path holding NUL (the OS would read a shorter path).
bool to_path(PyObject* o, PathArg* out);

}  // namespace sorvane::py
