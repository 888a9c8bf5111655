// The pretty writer: the compact writer's markup with line breaks and TAB
// indentation between block-level pieces. Runs of inline content (text,
// comments, phrasing elements made only of inline content, anything inside
// noscript) stay on one line.
#include <string>
#include <vector>

#include "common/invariant.h"
#include "dom/html_escape.h"
#include "dom/html_markup.h"
#include "dom/html_writer.h"
#include "dom/tree_walk.h"

namespace sorvane::dom {

namespace {

// Whether each node of a rendered range is inline content, leaving out the
// noscript-ancestor rule (the writer counts open noscript elements itself).
// One backward pass over the range decides every node before the walk
// reaches it, so nothing is evaluated again per event.
class InlineMap {
 public:
  InlineMap(const NodeStoreView& nodes, NodeId start) : start_(start) {
    NodeId end = start == 0 ? nodes.node_count() : nodes.following_node(start);
    flags_.assign(end - start, kChildrenInline);
    // Children have larger ids than their parent: a backward pass settles
    // every child before its parent.
    for (NodeId n = end; n-- > start;) {
      uint8_t& f = flags_[n - start];
      bool is_inline = nodes.is_text_or_comment(n) ||
                       ((markup_traits(nodes.node_kind(n)) & markup_trait::kPhrasing) && (f & kChildrenInline));
      f = is_inline ? kInline : 0;
      if (!is_inline && n != start) flags_[parent_in_range(nodes, n, start)] &= ~kChildrenInline;
    }
  }

  bool is_inline(NodeId n) const { return flags_[n - start_] & kInline; }

 private:
  // The parent's slot. Inside a rendered subtree every node but its root
  // has its parent there too; only a damaged archived document has a node
  // without one, or with one before the subtree.
  static size_t parent_in_range(const NodeStoreView& nodes, NodeId n, NodeId start) {
    NodeId parent = nodes.node_parent(n);
    if (parent == kNoNode || parent < start) {
      invariant_failed("node " + std::to_string(n) + " lies in a subtree that does not hold its parent");
    }
    return parent - start;
  }

  static constexpr uint8_t kInline = 1;
  static constexpr uint8_t kChildrenInline = 2;

  NodeId start_;
  std::vector<uint8_t> flags_;
};

// Line state: where the last event left the output relative to inline runs.
enum class Line : uint8_t {
  kRunStart,  // first event of an inline run
  kInRun,     // inside an inline run
  kAfterRun,  // first event after an inline run
  kOutside,   // outside inline runs
};

Line next_line_state(Line old, bool in_run) {
  bool was_in_run = old == Line::kRunStart || old == Line::kInRun;
  if (in_run) return was_in_run ? Line::kInRun : Line::kRunStart;
  return was_in_run ? Line::kAfterRun : Line::kOutside;
}

bool is_tidy_trim(char c) { return c == '\t' || c == '\n'; }
bool is_tidy_space(char c) { return c == '\t' || c == '\n' || c == ' '; }

// Text with TABs and line feeds dropped at both ends and each inner run of
// TABs, line feeds and spaces written as one space.
class TidyText {
 public:
  explicit TidyText(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_tidy_trim(text[b])) ++b;
    while (e > b && is_tidy_trim(text[e - 1])) --e;
    text_ = text.substr(b, e - b);
  }

  bool empty() const { return text_.empty(); }

  void write(std::string& out, bool raw) const {
    size_t i = 0, n = text_.size();
    while (i < n) {
      size_t j = i;
      while (j < n && !is_tidy_space(text_[j])) ++j;
      std::string_view word = text_.substr(i, j - i);
      if (raw) {
        out += word;
      } else {
        append_escaped_text(out, word);
      }
      if (j == n) break;
      out += ' ';
      while (j < n && is_tidy_space(text_[j])) ++j;
      i = j;
    }
  }

 private:
  std::string_view text_;
};

uint32_t noscript_ancestors(const NodeStoreView& nodes, NodeId n) {
  uint32_t count = 0;
  for (NodeId a = nodes.node_parent(n); a != kNoNode; a = nodes.node_parent(a)) {
    if (nodes.node_kind(a) == tag::kNoscript) ++count;
  }
  return count;
}

class PrettyWriter {
 public:
  PrettyWriter(const DomView& view, NodeId start, std::string& out)
      : view_(view), out_(out), inline_map_(view.nodes, start) {
    if (start != 0) noscript_depth_ = noscript_ancestors(view.nodes, start);
  }

  void event(const WalkEvent& e) {
    HtmlTag kind = view_.nodes.node_kind(e.node);
    if (!e.enter && kind == tag::kNoscript) --noscript_depth_;
    line_ = next_line_state(line_, is_inline(e.node, kind));
    if (e.enter) {
      enter(e, kind);
      if (kind == tag::kNoscript) ++noscript_depth_;
    } else {
      exit(e, kind);
    }
    last_ = e.node;
  }

 private:
  bool is_inline(NodeId n, HtmlTag kind) const {
    if (kind == tag::kDoctype) return false;
    if (kind == tag::kText || kind == tag::kComment) return true;
    return noscript_depth_ > 0 || inline_map_.is_inline(n);
  }

  void new_line(uint16_t depth) {
    out_ += '\n';
    out_.append(depth, '\t');
  }

  void enter(const WalkEvent& e, HtmlTag kind) {
    switch (kind) {
      case tag::kText: {
        TidyText text(*node_text(view_, e.node));
        if (text.empty()) return;
        if (line_ == Line::kRunStart) out_ += '\n';
        text.write(out_, depths_.raw_text());
        return;
      }
      case tag::kComment:
        out_ += '\n';
        write_comment(out_, *node_text(view_, e.node));
        return;
      case tag::kDoctype:
        write_doctype(out_, view_, e.node);
        return;
      default:
        depths_.enter(kind);
        if (line_ == Line::kAfterRun || line_ == Line::kOutside) {
          new_line(e.depth);
        } else if (line_ == Line::kRunStart) {
          out_ += '\n';
        }
        write_start_tag(out_, view_, e.node, kind);
    }
  }

  void exit(const WalkEvent& e, HtmlTag kind) {
    depths_.exit(kind);
    if (markup_traits(kind) & markup_trait::kNoEndTag) return;
    bool in_run = line_ == Line::kRunStart || line_ == Line::kInRun;
    if (!in_run && e.node != last_) new_line(e.depth);
    write_end_tag(out_, view_, e.node);
  }

  const DomView& view_;
  std::string& out_;
  InlineMap inline_map_;
  ContentDepths depths_;
  uint32_t noscript_depth_ = 0;
  NodeId last_ = 0;
  Line line_ = Line::kOutside;
};

}  // namespace

void write_pretty_html(const DomView& view, NodeId start, std::string& out) {
  PrettyWriter writer(view, start, out);
  TreeWalk walk(view.nodes, start);
  WalkEvent e;
  while (walk.next(e)) writer.event(e);
}

}  // namespace sorvane::dom
