// Converters from bound Python arguments to the program's values. Each
// returns false with the exception set; `convert_param` adds the note naming
// the parameter.
#pragma once

#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "py/errors.h"
#include "py/py_ref.h"

namespace sorvane::py {

// Runs `convert` and, on failure, notes the parameter's name on the exception.
template <class Fn>
bool convert_param(const char* name, Fn&& convert) {
  if (convert()) return true;
  add_processing_note(name);
  return false;
}

// TypeError "'{}' object is not an instance of '{}'" (or "'None' is not ...").
bool fail_not_instance(PyObject* value, const char* expected);

// Scratch for a str's code points, lent by the calling thread and given back
// when its holder is done with it, so that the next call on the thread finds
// it made (a fresh block of megabytes is page-faulted in on every call).
class UnitScratch {
 public:
  UnitScratch() = default;
  UnitScratch(const UnitScratch&) = delete;
  UnitScratch& operator=(const UnitScratch&) = delete;
  ~UnitScratch();
  // At least `count` units, made or borrowed when these are fewer.
  uint32_t* take(size_t count);

 private:
  std::unique_ptr<uint32_t[]> units_;
  size_t capacity_ = 0;
};

// The UTF-8 text of a str argument, valid for one call while the str lives.
// CPython keeps a UTF-8 copy of a non-ASCII str once it has been asked for
// one, for the life of the str (a 5 MB page of accented text would carry
// another 10 MB); so only ASCII text, whose UTF-8 form is the str's own data,
// is read in place, and other text is transcoded into a buffer owned here.
class CallText {
 public:
  std::string_view view() const { return view_; }
  std::string str() const { return std::string(view_); }

 private:
  friend bool to_text(PyObject* o, CallText* out);
  friend bool transcode_text(PyObject* o, CallText* out);
  // When the text is not ASCII: the code points, rewritten as UTF-8 in
  // place, when the str fits one step of the transcoder; else the bytes.
  UnitScratch units_;
  std::string joined_;
  std::string_view view_;
};

// A str (or subclass) as its UTF-8 text (see CallText). A str with no UTF-8
// form (lone surrogates) fails with CPython's UnicodeEncodeError.
bool to_text(PyObject* o, CallText* out);
// The same, for a caller that keeps the view in a variable of its own:
// `holder` owns the bytes and must outlive every use of `*out`.
inline bool to_text(PyObject* o, CallText* holder, std::string_view* out) {
  if (!to_text(o, holder)) return false;
  *out = holder->view();
  return true;
}
// Exactly True or False, or a numpy bool scalar.
bool to_strict_bool(PyObject* o, bool* out);
// An int, a bool or anything with __index__, within signed 64 bits.
bool to_int64(PyObject* o, int64_t* out);
// Any sequence but a str, each item a str; None is not accepted here (the
// caller reads None as absent).
bool to_text_list(PyObject* o, std::vector<std::string>* out);

// Union conversion: the failure of one variant, and the union's final error.
struct VariantFailure {
  const char* name;
  PyRef error;  // the "failed to extract field" TypeError, its cause the converter's error
};
// Wraps the current exception as the failure of `union_name`::`variant`.
VariantFailure variant_failed(const char* union_name, const char* variant);
// Raises "failed to extract enum {} ('{}')" with one line per failed variant.
bool fail_union(const char* union_name, std::initializer_list<const VariantFailure*> failures);

}  // namespace sorvane::py
