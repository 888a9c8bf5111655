// The sorted indexes of a parsed document are made on first need: not by the
// parse, once, and alike from every thread that races to need them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dom/dom_view.h"
#include "dom/names/names.h"
#include "dom/parse.h"

namespace sorvane::dom {
namespace {

// 7919 is prime and does not divide 300, so (i * 7919) % 300 visits each of 0..299 exactly once in
// scrambled order; i = 1 gives 119. Names are therefore inserted out of byte order, which the
// index has to sort.
std::string many_names_page() {
  std::string html = "<body>";
  for (int i = 0; i < 300; ++i) {
    std::string n = std::to_string((i * 7919) % 300);
    html += "<x-t" + n + " class=\"c" + n + "\" data-k" + n + "=v" + n + " id=i" + n + ">t</x-t" + n + ">";
  }
  return html + "</body>";
}

// A parse error is recorded as a test failure carrying its status message rather than stopping the
// test at this point.
DomDocument parse_or_die(std::string_view html) {
  Result<DomDocument> doc = parse_document(html);
  if (!doc.ok()) ADD_FAILURE() << doc.status().message();
  return std::move(doc).value();
}

// The reference order holds every heap id (ends.size() strings) sorted by string bytes, which is
// what a built index must equal.
std::vector<uint16_t> ids_sorted_by_bytes(const StringHeap& heap) {
  std::vector<uint16_t> ids(heap.ends.size());
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint16_t>(i);
  StringHeapView v = heap.view();
  std::sort(ids.begin(), ids.end(), [&](uint16_t a, uint16_t b) { return v.get(a) < v.get(b); });
  return ids;
}

std::vector<uint16_t> as_vector(std::span<const uint16_t> s) { return {s.begin(), s.end()}; }

// Parsing alone must leave all three indexes unbuilt.
TEST(LazyIndex, ParseBuildsNoIndex) {
  DomDocument doc = parse_or_die(many_names_page());
  EXPECT_FALSE(doc.identities.index_built());
  EXPECT_FALSE(doc.attrs.values.index_built());
  EXPECT_FALSE(doc.attrs.entry_index_built());
}

TEST(LazyIndex, EachLookupBuildsOnlyTheIndexItReads) {
  DomDocument doc = parse_or_die(many_names_page());
  DomView view = dom_view_from_document(doc);

  SymbolTableView::Found name = view.identities.find("c17");
  ASSERT_TRUE(name.found);
  EXPECT_EQ(view.identities.heap.get(name.id), "c17");
  EXPECT_TRUE(doc.identities.index_built());
  EXPECT_FALSE(doc.attrs.values.index_built());
  EXPECT_FALSE(doc.attrs.entry_index_built());

  SymbolTableView::Found value = view.attr_values.find("i42");
  ASSERT_TRUE(value.found);
  EXPECT_TRUE(doc.attrs.values.index_built());
  EXPECT_FALSE(doc.attrs.entry_index_built());

  // Finding an attribute entry by (attribute, value id) builds the entry index, the third index
  // checked in these tests.
  std::optional<uint16_t> entry = view.attrs().find(attr::kId, value.id);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(view.attrs().get(*entry, view.identities.heap).value, "i42");
  EXPECT_TRUE(doc.attrs.entry_index_built());

  EXPECT_EQ(as_vector(doc.identities.index()), ids_sorted_by_bytes(doc.identities.heap));
  EXPECT_EQ(as_vector(doc.attrs.values.index()), ids_sorted_by_bytes(doc.attrs.values.heap));
}

TEST(LazyIndex, CopiesAndMovesKeepABuiltIndex) {
  DomDocument doc = parse_or_die(many_names_page());
  // Calling index() builds the identities index before the copy, so the copy and the move must
  // carry a built index rather than rebuild one.
  std::vector<uint16_t> built = as_vector(doc.identities.index());
  DomDocument copy = doc;
  EXPECT_TRUE(copy.identities.index_built());
  EXPECT_EQ(as_vector(copy.identities.index()), built);
  DomDocument moved = std::move(copy);
  EXPECT_TRUE(moved.identities.index_built());
  EXPECT_EQ(as_vector(moved.identities.index()), built);
  // An index that was never built stays unbuilt through a copy and a move.
  EXPECT_FALSE(moved.attrs.entry_index_built());
}

// Every thread looks up every name at once on one freshly parsed document.
TEST(LazyIndex, RacingFirstLookupsAgree) {
  std::string html = many_names_page();
  // The reference document answers every lookup from one thread and serves as the expected result.
  DomDocument reference = parse_or_die(html);
  DomView ref = dom_view_from_document(reference);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("c" + std::to_string(i));
  names.push_back("absent");

  for (int round = 0; round < 20; ++round) {
    // A fresh document each round makes every round race the first build of each index.
    DomDocument doc = parse_or_die(html);
    DomView view = dom_view_from_document(doc);
    std::atomic<int> waiting{8};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        // A spin barrier: no thread starts looking up until all eight have arrived, so the first
        // lookups overlap as much as possible.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        for (const std::string& n : names) {
          SymbolTableView::Found got = view.identities.find(n);
          SymbolTableView::Found want = ref.identities.find(n);
          if (got.found != want.found || got.id != want.id || got.position != want.position) wrong.fetch_add(1);
          // "c17" becomes "i17", the id value of the same element. Any id value found must also
          // resolve through the entry index. "absent" maps to "iabsent", which is not found, so no
          // entry lookup is made for it.
          SymbolTableView::Found value = view.attr_values.find("i" + n.substr(1));
          if (value.found && !view.attrs().find(attr::kId, value.id)) wrong.fetch_add(1);
        }
      });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(wrong.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace sorvane::dom
