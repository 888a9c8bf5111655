// A compiled selector: its text and the list parsed from it, kept together.
#pragma once

#include <string_view>

#include "common/result.h"
#include "css/model.h"

namespace sorvane::css {

// Immutable once made; safe to read from several threads. The text lives on
// the heap and never moves, and every copy of the list shares it, so a copy
// is valid for as long as it lives.
class OwnedSelector {
 public:
  std::string_view source() const { return list_.source(); }
  const SelectorList& list() const { return list_; }

 private:
  friend Result<OwnedSelector> compile_owned_selector(std::string_view css);
  explicit OwnedSelector(SelectorList list) : list_(std::move(list)) {}
  SelectorList list_;
};

// Parses `css`. A refused text gives a Status of code kInvalid whose message
// is the selector error's display ("Failed to parse selector list at 0 -> ...").
Result<OwnedSelector> compile_owned_selector(std::string_view css);

}  // namespace sorvane::css
