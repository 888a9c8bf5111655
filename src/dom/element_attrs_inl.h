/*
 * Template bodies of the two run walkers: each reads the element's run from the shared run arrays
 * and resolves its ids, attribute entries through the attribute store and class names through the
 * identity heap.
 */
#pragma once

namespace sorvane::dom {

template <class Fn>
void for_each_attribute(const DomView& v, NodeId n, Fn fn) {
  AttrStoreView store = v.attrs();
  for (uint16_t entry : read_run(v.attr_runs, v.nodes.node_attr_run(n))) {
    AttrStoreView::Attr a = store.get(entry, v.identities.heap);
    if (!fn(Attribute{a.known, a.known_id, a.name, a.value})) return;
  }
}

template <class Fn>
void for_each_class_name(const DomView& v, NodeId n, Fn fn) {
  std::span<const uint16_t> run = read_run(v.class_runs, v.nodes.node_class_run(n));
  for (uint16_t id : run) {
    std::string_view name = v.identities.heap.get(id);
    // Empty names are skipped, so class="" calls fn zero times.
    if (name.empty()) continue;
    fn(name);
  }
}

}  // namespace sorvane::dom
