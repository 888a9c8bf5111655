// A cursor over a selector text, one Unicode scalar value at a time. Positions
// are byte offsets; at the end of the text `pos` stays on the last character.
#pragma once

#include <cstddef>
#include <string_view>

#include "unicode/unicode.h"
#include "unicode/utf8.h"

namespace sorvane::css {

class CssCursor {
 public:
  explicit CssCursor(std::string_view text) : text_(text) {
    if (!text_.empty()) read_at(0);
  }

  bool at_end() const { return at_end_; }
  // The current character; meaningful only when not at the end.
  char32_t ch() const { return ch_; }
  bool is(char32_t c) const { return !at_end_ && ch_ == c; }
  size_t pos() const { return pos_; }
  // Where a name that runs to the current character ends.
  size_t offset() const { return at_end_ ? text_.size() : pos_; }
  std::string_view text() const { return text_; }

  void advance() {
    if (!at_end_ && next_ < text_.size()) {
      read_at(next_);
    } else {
      at_end_ = true;
    }
  }
  void skip_white_space() {
    while (!at_end_ && unicode::is_white_space(ch_)) advance();
  }

 private:
  void read_at(size_t at) {
    const char* p = text_.data() + at;
    ch_ = unicode::decode_utf8(p, text_.data() + text_.size());
    pos_ = at;
    next_ = static_cast<size_t>(p - text_.data());
    at_end_ = false;
  }

  std::string_view text_;
  char32_t ch_ = 0;
  size_t pos_ = 0;
  size_t next_ = 0;
  bool at_end_ = true;
};

}  // namespace sorvane::css
