// The tree of one document as a flat byte vector of fixed-size records, one per
// node in document (pre-)order. The byte layout is written into archives as
// is, so every offset here is part of the file format:
//
//   wide (20 bytes, 24-bit links, none = 0xFFFFFF)
//     element: kind@0 parent@1 prev@4 next@7 first@10 last@13 class_run@16 attr_run@18
//     text/comment: kind@0 parent@1 prev@4 next@7 text_start@10 text_end@14 zero@18
//   narrow (15 bytes, 16-bit links, none = 0xFFFF)
//     element: kind@0 parent@1 prev@3 next@5 first@7 last@9 class_run@11 attr_run@13
//     text/comment: kind@0 parent@1 prev@3 next@5 text_start@7 text_end@11
//
// All integers little-endian; run starts are 16-bit in both widths (0xFFFF = none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/le_bytes.h"
#include "dom/names/names.h"

namespace sorvane::dom {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFF;
inline constexpr uint16_t kNoRun = 0xFFFF;

inline constexpr size_t kWideRecordSize = 20;
inline constexpr size_t kNarrowRecordSize = 15;
inline constexpr uint32_t kMaxWideNodes = 16'777'215;
inline constexpr uint32_t kMaxNarrowNodes = 65'535;
// A wide store below this byte length (at most 58,981 nodes) is stored narrow.
inline constexpr size_t kCompactBelowBytes = 1'179'640;

// Kind bytes 192..254 name an extended-tag slot; 255 sends to the side map.
inline constexpr uint8_t kExtSlotBase = 192;
inline constexpr uint8_t kExtSideMapKind = 255;

namespace detail {
[[noreturn]] void node_out_of_range(NodeId n, size_t count);
[[noreturn]] void damaged_link(NodeId n, uint32_t target);
inline constexpr size_t kWideLink[5] = {1, 4, 7, 10, 13};
inline constexpr size_t kNarrowLink[5] = {1, 3, 5, 7, 9};
inline uint32_t read_u16(const uint8_t* p) { return load_u16(p); }
inline uint32_t read_u24(const uint8_t* p) { return load_u24(p); }
inline void write_u16(uint8_t* p, uint32_t v) { store_u16(p, static_cast<uint16_t>(v)); }
inline void write_u24(uint8_t* p, uint32_t v) { store_u24(p, v); }
// Two divisions by constants, which compile to multiplies; one by a chosen
// record size would be a hardware divide on every node count.
inline size_t record_count(size_t byte_length, bool wide) {
  return wide ? byte_length / kWideRecordSize : byte_length / kNarrowRecordSize;
}
}  // namespace detail

struct TextSpan {
  uint32_t start;
  uint32_t end;
};

// Read access to node records, owned or borrowed (an archive's memory map).
// Out-of-range ids and invalid kind bytes are broken invariants.
class NodeStoreView {
 public:
  NodeStoreView() = default;
  NodeStoreView(const uint8_t* bytes, size_t byte_length, bool wide)
      : bytes_(bytes), wide_(wide), count_(detail::record_count(byte_length, wide)) {}

  bool wide() const { return wide_; }
  uint32_t node_count() const { return static_cast<uint32_t>(count_); }
  size_t byte_length() const { return count_ * record_size(); }
  const uint8_t* bytes() const { return bytes_; }

  // The stored byte: an HtmlTag, or an extended-tag code 192..255.
  uint8_t raw_kind(NodeId n) const { return record(n)[0]; }
  // The HtmlTag of the node: 132 (extended) for codes 192..255.
  HtmlTag node_kind(NodeId n) const;
  bool is_text_or_comment(NodeId n) const {
    uint8_t k = raw_kind(n);
    return k == tag::kText || k == tag::kComment;
  }

  NodeId node_parent(NodeId n) const { return link(n, 0); }
  NodeId node_prev_sibling(NodeId n) const { return link(n, 1); }
  NodeId node_next_sibling(NodeId n) const { return link(n, 2); }
  NodeId node_first_child(NodeId n) const { return element_field(n) ? link(n, 3) : kNoNode; }
  NodeId node_last_child(NodeId n) const { return element_field(n) ? link(n, 4) : kNoNode; }
  uint16_t node_class_run(NodeId n) const { return element_field(n) ? run(n, 0) : kNoRun; }
  uint16_t node_attr_run(NodeId n) const { return element_field(n) ? run(n, 1) : kNoRun; }
  // Only for text and comment nodes.
  TextSpan node_text_span(NodeId n) const;

  // The next sibling of n, else of its nearest ancestor that has one, else the
  // node count: the descendants of n are exactly (n, following_node(n)).
  NodeId following_node(NodeId n) const;

 private:
  size_t record_size() const { return wide_ ? kWideRecordSize : kNarrowRecordSize; }
  const uint8_t* record(NodeId n) const {
    if (n >= count_) detail::node_out_of_range(n, count_);
    return bytes_ + size_t{n} * record_size();
  }
  NodeId link(NodeId n, int field) const {
    const uint8_t* r = record(n);
    uint32_t value;
    if (wide_) {
      value = detail::read_u24(r + detail::kWideLink[field]);
      if (value == 0xFFFFFF) return kNoNode;
    } else {
      value = detail::read_u16(r + detail::kNarrowLink[field]);
      if (value == 0xFFFF) return kNoNode;
    }
    // Parent and previous sibling lie before the node, the others after it:
    // checking this as links are followed keeps every walk over a damaged
    // archived document finite.
    if (field <= 1 ? value >= n : value <= n) detail::damaged_link(n, value);
    return value;
  }
  uint16_t run(NodeId n, int field) const;
  // True for element kinds; false for text and comment; invalid kinds throw.
  bool element_field(NodeId n) const;

  const uint8_t* bytes_ = nullptr;
  bool wide_ = true;
  size_t count_ = 0;
};

// An owned store. Documents are built wide and compacted to narrow when archived.
class NodeStore {
 public:
  // A new store holding the root node (kind sys_root, no links, no runs).
  NodeStore() : NodeStore(true) {}
  explicit NodeStore(bool wide);
  NodeStore(std::vector<uint8_t> bytes, bool wide) : bytes_(std::move(bytes)), wide_(wide) {}

  NodeStoreView view() const { return NodeStoreView(bytes_.data(), bytes_.size(), wide_); }
  bool wide() const { return wide_; }
  uint32_t node_count() const {
    return static_cast<uint32_t>(detail::record_count(bytes_.size(), wide_));
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Appends a record with the given kind and links (kNoNode for none); element
  // kinds get no children and no runs, text kinds an empty span.
  NodeId push_node(uint8_t kind, NodeId parent, NodeId prev, NodeId next);
  // Appends `kind` as the last child of `parent` (the root or an element).
  NodeId append_child(NodeId parent, uint8_t kind);

  void set_class_run(NodeId n, uint16_t start);
  void set_attr_run(NodeId n, uint16_t start);
  void set_text_span(NodeId n, TextSpan span);

 private:
  size_t record_size() const { return wide_ ? kWideRecordSize : kNarrowRecordSize; }
  uint8_t* record(NodeId n) {
    if (n >= node_count()) detail::node_out_of_range(n, node_count());
    return bytes_.data() + size_t{n} * record_size();
  }
  void set_link(NodeId n, int field, NodeId value) {
    uint8_t* r = record(n);
    if (wide_) {
      detail::write_u24(r + detail::kWideLink[field], value == kNoNode ? 0xFFFFFF : value);
    } else {
      detail::write_u16(r + detail::kNarrowLink[field], value == kNoNode ? 0xFFFF : value);
    }
  }

  NodeId append_wide(NodeId parent, uint8_t kind);
  NodeId append_linked(NodeId parent, uint8_t kind);

  std::vector<uint8_t> bytes_;
  bool wide_;
};

// A wide store under construction, for the tree builder: appending a node
// writes its record into room grown ahead in large steps, where a store
// appending to an exact-size vector pays a library call per node. The
// records and checks are those of NodeStore::append_child.
class WideNodeWriter {
 public:
  // Holds the root node, as a new store does.
  WideNodeWriter();

  uint32_t node_count() const { return count_; }
  // Room for `nodes` records, so that a page of about that many is written
  // without the copies and page faults of doubling.
  void reserve(size_t nodes) { bytes_.reserve(nodes * kWideRecordSize); }
  NodeId append_child(NodeId parent, uint8_t kind) { return append(parent, kind, TextSpan{0, 0}); }
  NodeId append_text_child(NodeId parent, uint8_t kind, TextSpan span) { return append(parent, kind, span); }
  void set_class_run(NodeId n, uint16_t start);
  void set_attr_run(NodeId n, uint16_t start);

  // The store of the records written; the writer is left empty.
  NodeStore finish();

 private:
  NodeId append(NodeId parent, uint8_t kind, TextSpan span);
  uint8_t* record(NodeId n) {
    if (n >= count_) detail::node_out_of_range(n, count_);
    return bytes_.data() + size_t{n} * kWideRecordSize;
  }

  std::vector<uint8_t> bytes_;  // count_ records, then room for more
  uint32_t count_ = 0;
};

// A narrow copy when `store` is wide and small enough, else `store` unchanged.
NodeStore compact_node_store(NodeStore store);

// Spans of every text and comment node whose span is not empty, in node order.
std::vector<TextSpan> text_spans(NodeStoreView nodes);

}  // namespace sorvane::dom
