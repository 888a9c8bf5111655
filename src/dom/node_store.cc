/*
 * Holds the document tree as fixed-size byte records indexed by node id, either in a wide form
 * with 24-bit links or a narrow one with 16-bit links. Each record starts with a kind byte and its
 * parent, previous-sibling and next-sibling links. Elements then hold first-child and last-child
 * links and their class and attribute run starts, while text and comment records hold a text span
 * instead. NodeStore and WideNodeWriter each append a child after the parent's last child under
 * the next free id, so a child's id is always above its parent's. compact_node_store rewrites a
 * small wide store into the narrow form.
 */
#include "dom/node_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/invariant.h"

namespace sorvane::dom {
namespace {

using detail::kNarrowLink;
using detail::kWideLink;
using detail::read_u16;
using detail::read_u24;
using detail::write_u16;
using detail::write_u24;

// Field offsets of the runs and text spans.
constexpr size_t kWideRun[2] = {16, 18};
// Record offsets of the class and attribute run starts (index 0 and 1, as set_class_run and
// set_attr_run use them) and of a text or comment node's span, which is two 32-bit words.
constexpr size_t kNarrowRun[2] = {11, 13};
constexpr size_t kWideText = 10;
constexpr size_t kNarrowText = 7;

// The no-link markers have every bit of a 24-bit wide or 16-bit narrow link field set, which is
// what the 0xFF fill in write_wide_child produces.
constexpr uint32_t kWideNone = 0xFFFFFF;
constexpr uint32_t kNarrowNone = 0xFFFF;

// Kind bytes above kExtended and below kExtSlotBase name nothing; bytes from kExtSlotBase up are
// extended elements, which node_kind reports as kExtended.
bool is_invalid_kind(uint8_t kind) { return kind > tag::kExtended && kind < kExtSlotBase; }

[[noreturn]] void invalid_kind(uint8_t kind) {
  invariant_failed("invalid node kind byte " + std::to_string(kind));
}

}  // namespace

namespace detail {

void node_out_of_range(NodeId n, size_t count) {
  invariant_failed("node " + std::to_string(n) + " is outside a store of " + std::to_string(count) +
                   " nodes");
}

void damaged_link(NodeId n, uint32_t target) {
  invariant_failed("node " + std::to_string(n) + " has a damaged link to node " + std::to_string(target));
}

}  // namespace detail

// ---- read side ----

HtmlTag NodeStoreView::node_kind(NodeId n) const {
  uint8_t kind = raw_kind(n);
  // Known kinds come back as stored; a byte in the invalid gap never returns from here.
  if (kind <= tag::kExtended) return kind;
  if (kind >= kExtSlotBase) return tag::kExtended;
  invalid_kind(kind);
}

// True for every valid kind except text and comment, root and doctype included: these are the
// records that carry child links and runs rather than a span.
bool NodeStoreView::element_field(NodeId n) const {
  uint8_t kind = raw_kind(n);
  if (kind == tag::kText || kind == tag::kComment) return false;
  if (is_invalid_kind(kind)) invalid_kind(kind);
  return true;
}

uint16_t NodeStoreView::run(NodeId n, int field) const {
  const uint8_t* r = record(n);
  return static_cast<uint16_t>(read_u16(r + (wide_ ? kWideRun[field] : kNarrowRun[field])));
}

TextSpan NodeStoreView::node_text_span(NodeId n) const {
  const uint8_t* r = record(n) + (wide_ ? kWideText : kNarrowText);
  return TextSpan{load_u32(r), load_u32(r + 4)};
}

// Returns the first node after n's whole subtree: n's next sibling, else the nearest ancestor's
// next sibling, else node_count() as an end marker. For a last child whose parent has a next
// sibling s, the result is s.
NodeId NodeStoreView::following_node(NodeId n) const {
  // Climbs at most to the root: links are checked to point backwards.
  NodeId current = n;
  while (current != kNoNode) {
    NodeId next = node_next_sibling(current);
    if (next != kNoNode) return next;
    current = node_parent(current);
  }
  return node_count();
}

// ---- owned store ----

NodeStore::NodeStore(bool wide) : wide_(wide) {
  push_node(tag::kSysRoot, kNoNode, kNoNode, kNoNode);
}

namespace {

[[noreturn]] void node_limit_reached(uint32_t limit) {
  invariant_failed("sorvane: document exceeds the maximum of " + std::to_string(limit) + " nodes");
}

[[noreturn]] void childless_parent(NodeId parent) {
  invariant_failed("node " + std::to_string(parent) + " cannot hold children");
}

}  // namespace

NodeId NodeStore::push_node(uint8_t kind, NodeId parent, NodeId prev, NodeId next) {
  uint32_t limit = wide_ ? kMaxWideNodes : kMaxNarrowNodes;
  NodeId id = node_count();
  if (id >= limit) node_limit_reached(limit);
  bytes_.resize(bytes_.size() + record_size(), 0);
  uint8_t* r = record(id);
  r[0] = kind;
  set_link(id, 0, parent);
  set_link(id, 1, prev);
  set_link(id, 2, next);
  // Element-like records get no-link markers in their child links and runs. A text or comment
  // record keeps the zero fill, which reads as the empty span {0, 0}.
  if (kind != tag::kText && kind != tag::kComment) {
    set_link(id, 3, kNoNode);
    set_link(id, 4, kNoNode);
    set_class_run(id, kNoRun);
    set_attr_run(id, kNoRun);
  }
  return id;
}

NodeId NodeStore::append_child(NodeId parent, uint8_t kind) {
  return wide_ ? append_wide(parent, kind) : append_linked(parent, kind);
}

NodeId NodeStore::append_linked(NodeId parent, uint8_t kind) {
  NodeStoreView v = view();
  // Text and comment records have no child links, so appending under one is refused before any
  // byte changes.
  if (v.is_text_or_comment(parent)) childless_parent(parent);
  NodeId prev = v.node_last_child(parent);
  NodeId id = push_node(kind, parent, prev, kNoNode);
  // The new node follows the old last child, or becomes the first child when there was none; in
  // both cases it becomes the new last child.
  if (prev != kNoNode) {
    set_link(prev, 2, id);
  } else {
    set_link(parent, 3, id);
  }
  set_link(parent, 4, id);
  return id;
}

namespace {

// The checks of appending node `id` as the last child of `parent` to a wide
// store of `id` records, in the order append_linked makes them through the
// view; returns the parent's last child so far (kWideNone for none).
uint32_t check_wide_append(const uint8_t* base, NodeId id, NodeId parent) {
  // The parent must already exist, and its recorded last child must lie after it and before id,
  // else the link is damaged.
  if (parent >= id) detail::node_out_of_range(parent, id);
  const uint8_t* p = base + size_t{parent} * kWideRecordSize;
  if (p[0] == tag::kText || p[0] == tag::kComment) childless_parent(parent);
  if (is_invalid_kind(p[0])) invalid_kind(p[0]);
  uint32_t prev = read_u24(p + kWideLink[4]);
  if (prev != kWideNone && prev <= parent) detail::damaged_link(parent, prev);
  if (prev != kWideNone && prev >= id) detail::node_out_of_range(prev, id + 1);
  if (id >= kMaxWideNodes) node_limit_reached(kMaxWideNodes);
  return prev;
}

// Writes the whole record `id` (the bytes hold it) and links it in after
// `prev`, as checked by check_wide_append.
void write_wide_child(uint8_t* base, NodeId id, NodeId parent, uint32_t prev, uint8_t kind, TextSpan span) {
  uint8_t* r = base + size_t{id} * kWideRecordSize;
  r[0] = kind;
  write_u24(r + kWideLink[0], parent);
  write_u24(r + kWideLink[1], prev);
  write_u24(r + kWideLink[2], kWideNone);
  if (kind == tag::kText || kind == tag::kComment) {
    store_u32(r + kWideText, span.start);
    store_u32(r + kWideText + 4, span.end);
    write_u16(r + kWideText + 8, 0);
  } else {
    // No children and no runs: every byte of the four fields is 0xFF.
    std::memset(r + kWideLink[3], 0xFF, kWideRecordSize - kWideLink[3]);
  }
  uint8_t* p = base + size_t{parent} * kWideRecordSize;
  if (prev != kWideNone) {
    write_u24(base + size_t{prev} * kWideRecordSize + kWideLink[2], id);
  } else {
    write_u24(p + kWideLink[3], id);
  }
  write_u24(p + kWideLink[4], id);
}

}  // namespace

NodeId NodeStore::append_wide(NodeId parent, uint8_t kind) {
  NodeId id = node_count();
  // The checks run on the current bytes before they grow, so a failing check comes before any
  // resize.
  uint32_t prev = check_wide_append(bytes_.data(), id, parent);
  bytes_.resize(bytes_.size() + kWideRecordSize);
  write_wide_child(bytes_.data(), id, parent, prev, kind, TextSpan{0, 0});
  return id;
}

void NodeStore::set_class_run(NodeId n, uint16_t start) {
  write_u16(record(n) + (wide_ ? kWideRun[0] : kNarrowRun[0]), start);
}

void NodeStore::set_attr_run(NodeId n, uint16_t start) {
  write_u16(record(n) + (wide_ ? kWideRun[1] : kNarrowRun[1]), start);
}

void NodeStore::set_text_span(NodeId n, TextSpan span) {
  uint8_t* r = record(n) + (wide_ ? kWideText : kNarrowText);
  store_u32(r, span.start);
  store_u32(r + 4, span.end);
}

// ---- writer ----

WideNodeWriter::WideNodeWriter() {
  // The writer starts from the single root record that a fresh wide NodeStore holds.
  NodeStore root(true);
  bytes_ = root.bytes();
  count_ = 1;
}

NodeId WideNodeWriter::append(NodeId parent, uint8_t kind, TextSpan span) {
  // When every record slot is used the buffer doubles, to at least 256 records: the first append
  // after the root grows it from one record to 256.
  if (size_t{count_} * kWideRecordSize == bytes_.size()) {
    // Doubling, as a vector grows by itself; finish() drops the unused room.
    bytes_.resize(std::max<size_t>(bytes_.size() * 2, size_t{256} * kWideRecordSize));
  }
  // count_ moves only after the checks and the write are done, so a failed check leaves the count
  // as it was.
  uint32_t prev = check_wide_append(bytes_.data(), count_, parent);
  write_wide_child(bytes_.data(), count_, parent, prev, kind, span);
  return count_++;
}

void WideNodeWriter::set_class_run(NodeId n, uint16_t start) { write_u16(record(n) + kWideRun[0], start); }

void WideNodeWriter::set_attr_run(NodeId n, uint16_t start) { write_u16(record(n) + kWideRun[1], start); }

NodeStore WideNodeWriter::finish() {
  // The copy that shrink_to_fit costs is paid only when spare capacity exceeds a quarter of the
  // size; for example, 1300 bytes of capacity for 1000 used triggers it.
  bytes_.resize(size_t{count_} * kWideRecordSize);
  // The document keeps these bytes as long as it lives: room reserved for
  // a page denser than this one is given back, at the cost of one copy.
  if (bytes_.capacity() - bytes_.size() > bytes_.size() / 4) bytes_.shrink_to_fit();
  count_ = 0;
  return NodeStore(std::move(bytes_), true);
}

// ---- compaction ----

NodeStore compact_node_store(NodeStore store) {
  // Narrow stores, and wide ones of kCompactBelowBytes or more, come back unchanged.
  if (!store.wide() || store.bytes().size() >= kCompactBelowBytes) return store;
  const uint8_t* in = store.bytes().data();
  uint32_t count = store.node_count();
  std::vector<uint8_t> out(size_t{count} * kNarrowRecordSize, 0);
  // A wide no-link marker maps to the narrow one; any other link keeps its low 16 bits.
  auto narrow_link = [](uint32_t wide_value) {
    return wide_value == kWideNone ? kNarrowNone : (wide_value & 0xFFFF);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* w = in + size_t{i} * kWideRecordSize;
    uint8_t* n = out.data() + size_t{i} * kNarrowRecordSize;
    uint8_t kind = w[0];
    // An invalid kind byte stops compaction instead of being copied.
    if (is_invalid_kind(kind)) invalid_kind(kind);
    n[0] = kind;
    for (int f = 0; f < 3; ++f) write_u16(n + kNarrowLink[f], narrow_link(read_u24(w + kWideLink[f])));
    // Text and comment records copy their 8-byte span. Elements narrow their child links and copy
    // the two 16-bit run starts, which sit next to each other in both forms.
    if (kind == tag::kText || kind == tag::kComment) {
      std::memcpy(n + kNarrowText, w + kWideText, 8);
    } else {
      for (int f = 3; f < 5; ++f) write_u16(n + kNarrowLink[f], narrow_link(read_u24(w + kWideLink[f])));
      std::memcpy(n + kNarrowRun[0], w + kWideRun[0], 4);
    }
  }
  return NodeStore(std::move(out), false);
}

// Collects, in node id order, the spans of text and comment nodes that cover at least one byte.
// Empty spans, such as the {0, 0} of a node appended without text, are left out.
std::vector<TextSpan> text_spans(NodeStoreView nodes) {
  std::vector<TextSpan> spans;
  for (NodeId n = 0; n < nodes.node_count(); ++n) {
    if (!nodes.is_text_or_comment(n)) continue;
    TextSpan span = nodes.node_text_span(n);
    if (span.start < span.end) spans.push_back(span);
  }
  return spans;
}

}  // namespace sorvane::dom
