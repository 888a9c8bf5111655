// What a pattern or rule of the selector parser gives back: a value, nothing
// (the rule does not apply at the cursor), or an error.
#pragma once

#include <optional>
#include <utility>

#include "css/error.h"

namespace sorvane::css {

template <class T>
class [[nodiscard]] Parsed {
 public:
  Parsed(T value) : value_(std::move(value)) {}
  Parsed(SelectorError error) : error_(std::move(error)) {}
  static Parsed none() { return Parsed(); }

  bool has_value() const { return value_.has_value(); }
  bool is_none() const { return !value_ && !error_; }
  bool failed() const { return error_.has_value(); }
  T& value() { return *value_; }
  T take() { return std::move(*value_); }
  SelectorError take_error() { return std::move(*error_); }

  // An error becomes the inner error of the enclosing rule's context step.
  Parsed&& with_context(ErrorCode code, size_t position) && {
    if (error_) error_->add_context(code, position);
    return std::move(*this);
  }

 private:
  Parsed() = default;
  std::optional<T> value_;
  std::optional<SelectorError> error_;
};

inline SelectorError parse_error(ErrorCode code, size_t position) {
  return SelectorError::single(code, position);
}

}  // namespace sorvane::css
