// DomView: the one read-only face of a document, over a parsed DomDocument
// or over an archived record in a memory map. Every store is a borrowed
// slice; a view is a cheap value that owns nothing. All arrays are
// little-endian with the layouts of the owned stores.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dom/attr_store.h"
#include "dom/document.h"
#include "dom/ext_tags.h"
#include "dom/node_store.h"
#include "dom/runs.h"
#include "dom/string_heap.h"
#include "dom/string_source.h"

namespace sorvane::dom {

struct DomView {
  SymbolTableView attr_values;
  std::span<const AttrEntry> attr_entries;
  std::span<const uint16_t> attr_stored_entry_index;  // unused when `attr_owner` is set
  std::span<const uint16_t> attr_runs;
  const AttrStore* attr_owner = nullptr;  // a parsed document's store, which makes its index on first need
  SymbolTableView identities;
  std::span<const uint16_t> class_runs;
  ExtTagsView ext_tags;
  NodeStoreView nodes;
  StringSource text;

  AttrStoreView attrs() const { return {attr_values, attr_entries, attr_stored_entry_index, attr_runs, attr_owner}; }
};

// A view over a parsed document, its text the document's own buffer. The
// view borrows from `doc`, which must outlive it and stay where it is: the
// sorted indexes are asked of the document when a lookup first needs them.
DomView dom_view_from_document(const DomDocument& doc);
// The same stores with another text source (or none, for views that read no text).
DomView with_text(DomView view, StringSource text);

// ---- single nodes ----

// The text of a text or comment node; nothing for other kinds.
std::optional<std::string_view> node_text(const DomView& v, NodeId n);
// The table name of a known kind ("sys_root", "text", "comment", "DOCTYPE",
// "div", ...) or an extended element's stored name.
std::string_view node_tag_name(const DomView& v, NodeId n);

// ---- node ranges in document order ----

struct NodeRange {
  NodeId next;
  NodeId end;
  bool keep_comments = false;
  bool keep_text = false;

  // The next id offered under the flags (DOCTYPE, node 0 and elements always
  // are), or kNoNode.
  NodeId next_node(const NodeStoreView& nodes);
};

// The nodes after n, to the end of the document.
NodeRange nodes_after(const NodeStoreView& nodes, NodeId n);
// The descendants of n.
NodeRange subtree_range(const NodeStoreView& nodes, NodeId n);

// ---- element axes ----

enum class Axis : uint8_t { kAncestors, kChildren, kPrecedingSiblings, kFollowingSiblings };

// Steps from a node along one axis, skipping text and comment nodes unless
// kept. DOCTYPE nodes and node 0 count as elements.
class AxisIter {
 public:
  AxisIter(const NodeStoreView& nodes, NodeId from, Axis axis, bool keep_text = false,
           bool keep_comments = false)
      : nodes_(&nodes), current_(from), axis_(axis), keep_text_(keep_text), keep_comments_(keep_comments) {}

  NodeId next();

 private:
  const NodeStoreView* nodes_;
  NodeId current_;
  Axis axis_;
  bool first_ = true;
  bool keep_text_;
  bool keep_comments_;
};

}  // namespace sorvane::dom
