#include "archive/framed_text.h"

#include <algorithm>
#include <string>

#include "common/invariant.h"

namespace sorvane::archive {

FrameCells::Cell& FrameCells::cell(size_t i) const {
  if (i >= count_) invariant_failed("frame cell " + std::to_string(i) + " does not exist");
  return cells_[i];
}

FramedDocumentText::FramedDocumentText(const FramedTextParts& parts) : parts_(parts) {
  if (parts.comp_ends.empty() || parts.comp_ends.size() != parts.raw_ends.size() || parts.cells == nullptr ||
      parts.first_cell > parts.cells->size() || parts.cells->size() - parts.first_cell < frame_count()) {
    invariant_failed("framed text needs one cell and a pair of ends per frame");
  }
  base_ = parts.raw_ends.front();
  total_ = parts.raw_ends.back() - base_;
}

namespace {

// The end of the text that the node records reference: the builder appends
// each text and comment node's text to the document's text as it appends the
// node, so the last such node's text ends where the document's text ends.
uint32_t referenced_text_end(const dom::NodeStoreView& nodes) {
  for (dom::NodeId n = nodes.node_count(); n-- > 0;) {
    if (nodes.is_text_or_comment(n)) return nodes.node_text_span(n).end;
  }
  return 0;
}

}  // namespace

void FramedDocumentText::check_referenced(size_t d) const {
  if (!parts_.nodes) return;
  if (!referenced_) referenced_ = referenced_text_end(*parts_.nodes);
  uint32_t end = parts_.raw_ends[d + 1];
  if (end < base_ || end - base_ > *referenced_) {
    corrupt_frame("frame " + std::to_string(d) + " ends at byte " + std::to_string(uint64_t{end} - base_) +
                  " of a document whose nodes reference " + std::to_string(*referenced_) + " bytes");
  }
}

std::string_view FramedDocumentText::frame(size_t d) const {
  return parts_.cells->get(parts_.first_cell + d, [this, d] {
    check_referenced(d);
    uint32_t c0 = parts_.comp_ends[d];
    uint32_t c1 = parts_.comp_ends[d + 1];
    uint32_t r0 = parts_.raw_ends[d];
    uint32_t r1 = parts_.raw_ends[d + 1];
    if (c0 > c1 || c1 > parts_.bundle_text.size() || r0 > r1) {
      invariant_failed("frame " + std::to_string(d) + " has ends outside its string block");
    }
    return decode_frame(parts_.bundle_text.subspan(c0, c1 - c0), r1 - r0, parts_.dictionary);
  });
}

size_t FramedDocumentText::frame_holding(uint32_t shifted_start) const {
  size_t frames = frame_count();
  if (frames == 1 && shifted_start >= parts_.raw_ends[0]) return 0;
  // The largest d with raw_ends[d] <= start: a start on a boundary belongs to
  // the frame that begins there.
  auto it = std::upper_bound(parts_.raw_ends.begin(), parts_.raw_ends.end(), shifted_start);
  if (it == parts_.raw_ends.begin()) return frames;
  return static_cast<size_t>(it - parts_.raw_ends.begin()) - 1;
}

std::string_view FramedDocumentText::get(uint32_t start, uint32_t end) const {
  if (start == end) return {};
  uint32_t s = base_ + start;
  uint32_t e = base_ + end;
  size_t d = frame_holding(s);
  if (d >= frame_count() || e < s) {
    invariant_failed("text span " + std::to_string(start) + ".." + std::to_string(end) +
                     " is outside a document of " + std::to_string(frame_count()) + " frames");
  }
  std::string_view bytes = frame(d);
  uint32_t lo = s - parts_.raw_ends[d];
  uint32_t hi = e - parts_.raw_ends[d];
  if (hi > bytes.size()) {
    invariant_failed("text span " + std::to_string(start) + ".." + std::to_string(end) + " crosses the end of frame " +
                     std::to_string(d));
  }
  return bytes.substr(lo, hi - lo);
}

std::string FramedDocumentText::to_contiguous() const {
  // Frames first, so that a damaged size table cannot ask for a huge buffer
  // before any frame has proven its size.
  size_t total = 0;
  for (size_t d = 0; d < frame_count(); ++d) total += frame(d).size();
  std::string out;
  out.reserve(total);
  for (size_t d = 0; d < frame_count(); ++d) out += frame(d);
  return out;
}

}  // namespace sorvane::archive
