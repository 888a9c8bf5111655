// Selector arguments: a Selector object (its compiled list is reused) or a
// str compiled for the call.
#pragma once

#include <Python.h>

#include <optional>

#include "css/owned.h"
#include "py/convert.h"
#include "py/py_ref.h"

namespace sorvane::py {

struct SelectorObject {
  PyObject_HEAD
  css::OwnedSelector contents;
};

PyTypeObject* selector_type();

// A converted selector argument. A str stays unparsed until compile(), so
// that every other parameter is converted before invalid CSS is reported.
class CssArg {
 public:
  // The CssArg union: a Selector instance, else a str. False with the union
  // error set (the caller adds the parameter's note).
  bool convert(PyObject* value);
  // The compiled list; null with ValueError "invalid CSS selector: {}" set.
  const css::SelectorList* compile();

 private:
  PyRef selector_;  // a Selector instance, held for the call
  CallText text_;   // else the selector text
  std::optional<css::OwnedSelector> compiled_;
};

// ValueError "invalid CSS selector: {}" with the selector error's text.
PyObject* raise_invalid_selector(std::string_view error_text);

}  // namespace sorvane::py
