/*
 * Serves byte spans and whole copies of a document's text, from either a plain view or a
 * FramedText, and checks each span before reading it.
 */
#include "dom/string_source.h"

#include "common/invariant.h"

namespace sorvane::dom {

std::string_view StringSource::get(uint32_t start, uint32_t end) const {
  if (framed_ != nullptr) {
    // An empty span returns at once without touching the frames, because FramedText::get requires
    // start < end.
    if (start == end) return {};
    if (start > end) {
      invariant_failed("text span " + std::to_string(start) + ".." + std::to_string(end) + " is reversed");
    }
    return framed_->get(start, end);
  }
  if (start > end || end > plain_.size()) {
    invariant_failed("text span " + std::to_string(start) + ".." + std::to_string(end) +
                     " is outside a text of " + std::to_string(plain_.size()) + " bytes");
  }
  return plain_.substr(start, end - start);
}

std::string StringSource::to_contiguous() const {
  if (framed_ != nullptr) return framed_->to_contiguous();
  return std::string(plain_);
}

}  // namespace sorvane::dom
