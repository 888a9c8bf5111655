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
// noscript-ancestor rule (the event source counts open noscript elements).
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

struct PrettyEvent {
  WalkEvent walk;
  bool in_run;  // the inline flag: the event belongs to the flagged part of an inline run
};

// The walk's events with their inline flags. The Enter event of an inline
// node starts a run that goes on while the events' nodes are inline; the
// first event of another node ends it. Only the events from the first one at
// or below the depth of the run's last Exit, up to that Exit, are flagged: a
// run cut short by a node that is never inline (a doctype inside noscript)
// leaves its unfinished elements unflagged, so their end tags go on lines of
// their own. Each walk event is buffered at most once, so the source stays
// linear in the size of the rendered range.
class PrettyEventSource {
 public:
  PrettyEventSource(const DomView& view, NodeId start)
      : nodes_(view.nodes), walk_(view.nodes, start), inline_map_(view.nodes, start) {
    if (start != 0) noscript_depth_ = noscript_ancestors(view.nodes, start);
  }

  bool next(PrettyEvent& out) {
    if (next_ < run_.size()) {
      out = run_[next_++];
      return true;
    }
    run_.clear();
    next_ = 0;
    WalkEvent e;
    if (!walk_.next(e)) return false;
    if (!e.enter || !is_inline(e)) {
      out = PrettyEvent{e, false};
      return true;
    }
    run_.push_back(PrettyEvent{e, false});
    bool ended_by_other = false;
    while (walk_.next(e)) {
      if (!is_inline(e)) {
        ended_by_other = true;
        break;
      }
      run_.push_back(PrettyEvent{e, false});
    }
    flag_run();
    if (ended_by_other) run_.push_back(PrettyEvent{e, false});
    out = run_[next_++];
    return true;
  }

 private:
  // Whether the event's node is inline content; keeps the count of open
  // noscript elements in step with the walk (a noscript element is not
  // inside itself).
  bool is_inline(const WalkEvent& e) {
    HtmlTag kind = nodes_.node_kind(e.node);
    bool is_noscript = kind == tag::kNoscript;
    if (!e.enter && is_noscript) --noscript_depth_;
    bool result;
    if (kind == tag::kDoctype) {
      result = false;
    } else if (kind == tag::kText || kind == tag::kComment) {
      result = true;
    } else {
      result = noscript_depth_ > 0 || inline_map_.is_inline(e.node);
    }
    if (e.enter && is_noscript) ++noscript_depth_;
    return result;
  }

  void flag_run() {
    size_t last_exit = run_.size();
    while (last_exit > 0 && run_[last_exit - 1].walk.enter) --last_exit;
    if (last_exit == 0) return;  // no Exit: nothing is flagged
    --last_exit;
    uint16_t depth = run_[last_exit].walk.depth;
    size_t first = 0;
    while (run_[first].walk.depth < depth) ++first;
    for (size_t i = first; i <= last_exit; ++i) run_[i].in_run = true;
  }

  NodeStoreView nodes_;
  TreeWalk walk_;
  InlineMap inline_map_;
  uint32_t noscript_depth_ = 0;
  std::vector<PrettyEvent> run_;
  size_t next_ = 0;
};

class PrettyWriter {
 public:
  PrettyWriter(const DomView& view, std::string& out) : view_(view), out_(out) {}

  void event(const PrettyEvent& pe) {
    const WalkEvent& e = pe.walk;
    HtmlTag kind = view_.nodes.node_kind(e.node);
    line_ = next_line_state(line_, pe.in_run);
    if (e.enter) {
      enter(e, kind);
    } else {
      exit(e, kind);
    }
    last_ = e.node;
  }

 private:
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
  ContentDepths depths_;
  NodeId last_ = 0;
  Line line_ = Line::kOutside;
};

}  // namespace

void write_pretty_html(const DomView& view, NodeId start, std::string& out) {
  PrettyEventSource events(view, start);
  PrettyWriter writer(view, out);
  PrettyEvent e;
  while (events.next(e)) writer.event(e);
}

}  // namespace sorvane::dom
