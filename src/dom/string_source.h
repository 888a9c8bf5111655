// The text of one document: one plain buffer, or the compressed frames of an
// archived document, each decoded at most once (the archive code supplies the
// frame reader through FramedText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::dom {

// A document's text kept as frames. Implementations decode a frame on first
// use, once, safely from several threads; a damaged frame ends the call with
// an InvariantError whose text begins "corrupt string frame".
class FramedText {
 public:
  virtual ~FramedText() = default;
  // Bytes [start, end) of the document's text; start < end, both inside one frame.
  virtual std::string_view get(uint32_t start, uint32_t end) const = 0;
  virtual std::string to_contiguous() const = 0;
};

class StringSource {
 public:
  StringSource() = default;  // empty plain text: for views that read no text
  static StringSource plain(std::string_view text) {
    StringSource s;
    s.plain_ = text;
    return s;
  }
  static StringSource framed(const FramedText* frames) {
    StringSource s;
    s.framed_ = frames;
    return s;
  }

  // Bytes [start, end) of the text. A span outside the text can only come
  // from a damaged document and is a broken invariant.
  std::string_view get(uint32_t start, uint32_t end) const;
  // The whole text as one new buffer.
  std::string to_contiguous() const;

 private:
  std::string_view plain_;
  const FramedText* framed_ = nullptr;
};

}  // namespace sorvane::dom
