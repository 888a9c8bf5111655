/*
 * Builds the stored form of test pages the way the writer does, opens a stored document back as a
 * view over its framed text, and compares that view with the parsed document. store_pages parses
 * each page and passes the prepared documents to store_documents, which serialises each record
 * with its text taken out and compresses all texts into one shared block, in document order.
 * open_document checks a record and ties it to its frame range, frame cells and framed text;
 * view() borrows these from the OpenedDocument, so that object must outlive any view taken from
 * it.
 */
#include "archive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archived_document.h"
#include "archive/frames.h"
#include "common/invariant.h"
#include "dom/element_attrs.h"
#include "dom/html_writer.h"
#include "dom/parse.h"
#include "dom/runs.h"

namespace sorvane::archive::fixture {

dom::DomDocument parse_or_die(std::string_view html) {
  Result<dom::DomDocument> doc = dom::parse_document(html);
  // A page that fails to parse ends through invariant_failed instead of returning, so no test runs
  // on a broken fixture.
  if (!doc.ok()) invariant_failed("test page does not parse: " + std::string(doc.status().message()));
  return std::move(doc).value();
}

StoredBundle store_pages(const std::vector<std::pair<std::string, std::string>>& keyed_html) {
  std::vector<PreparedDocument> docs;
  for (const auto& [key, html] : keyed_html) docs.push_back(prepare_document(key, parse_or_die(html)));
  return store_documents(std::move(docs));
}

StoredBundle store_documents(std::vector<PreparedDocument> docs) {
  StoredBundle out;
  // One compressor serves every document, and the block is sized for all of them up front.
  Result<FrameCompressor> compressor = new_frame_compressor();
  if (!compressor.ok()) invariant_failed(std::string(compressor.status().message()));
  BundleStrings block = new_bundle_strings(docs.size());
  for (PreparedDocument& doc : docs) {
    // The spans are read before the text is moved out, since plan_frames needs both the spans and
    // the text's full length.
    std::vector<dom::TextSpan> spans = document_text_spans(doc.document);
    std::string text = std::move(doc.document.text);
    // A moved-from string is left in an unspecified state, so it is cleared explicitly; the record
    // serialised next then carries no text, which lives only in the block's frames.
    doc.document.text.clear();
    // Sums the uncompressed length of every document's text.
    out.raw_bytes += text.size();
    std::vector<uint32_t> raw_ends = plan_frames(spans, static_cast<uint32_t>(text.size()));
    Result<std::vector<uint8_t>> record = serialize_document(doc);
    Result<CompressedFrames> frames = compress_frames(*compressor, text, raw_ends);
    if (!record.ok() || !frames.ok()) invariant_failed("storing a test document failed");
    // Frames are appended in document order, so records[i] pairs with document i of the block.
    Status appended = append_document_strings(block, frames->bytes, frames->comp_ends, raw_ends);
    if (!appended.ok()) invariant_failed(std::string(appended.message()));
    out.records.push_back(std::move(record).value());
  }
  Result<std::vector<uint8_t>> bytes = serialize_bundle_strings(block);
  if (!bytes.ok()) invariant_failed(std::string(bytes.status().message()));
  out.block = std::move(bytes).value();
  return out;
}

dom::DomView OpenedDocument::view() const {
  return dom_view_from_archived(record.bytes, record.archived_document(), dom::StringSource::framed(text.get()));
}

OpenedDocument open_document(const std::vector<uint8_t>& record, const BundleStringsView& block, uint64_t doc) {
  Result<DocumentRecordView> checked = checked_document_record(record);
  // EXPECT keeps the check's message in the test log; invariant_failed then stops, since no view
  // can be built over an unchecked record.
  EXPECT_TRUE(checked.ok()) << checked.status().message();
  if (!checked.ok()) invariant_failed("record failed its check");
  // cells and text start null and are filled below, because both are built from out.frames.
  OpenedDocument out{*checked, document_frame_range(block, doc), nullptr, nullptr};
  // One cell for each compressed end in the range but the first.
  out.cells = std::make_unique<FrameCells>(out.frames.comp_ends.size() - 1);
  out.text = std::make_unique<FramedDocumentText>(
      FramedTextParts{block.text, out.frames.comp_ends, out.frames.raw_ends, nullptr, out.cells.get(), 0});
  return out;
}

namespace {

// std::equal over both ranges also fails on differing lengths, and it compares containers of
// different element widths.
template <class A, class B>
void expect_equal_items(const A& a, const B& b, const char* what) {
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << what << " differ";
}

// Text and comment nodes are compared by span and text and return early; element nodes are also
// compared by children, runs, attributes and classes. Each ASSERT returns only from this helper.
void expect_same_node(const dom::DomView& a, const dom::DomView& p, dom::NodeId n) {
  const dom::NodeStoreView& an = a.nodes;
  const dom::NodeStoreView& pn = p.nodes;
  ASSERT_EQ(an.raw_kind(n), pn.raw_kind(n)) << "node " << n;
  ASSERT_EQ(an.node_parent(n), pn.node_parent(n)) << "node " << n;
  ASSERT_EQ(an.node_prev_sibling(n), pn.node_prev_sibling(n)) << "node " << n;
  ASSERT_EQ(an.node_next_sibling(n), pn.node_next_sibling(n)) << "node " << n;
  ASSERT_EQ(dom::node_tag_name(a, n), dom::node_tag_name(p, n)) << "node " << n;
  if (an.is_text_or_comment(n)) {
    dom::TextSpan sa = an.node_text_span(n);
    dom::TextSpan sp = pn.node_text_span(n);
    ASSERT_EQ(sa.start, sp.start);
    ASSERT_EQ(sa.end, sp.end);
    ASSERT_EQ(dom::node_text(a, n), dom::node_text(p, n)) << "node " << n;
    return;
  }
  ASSERT_EQ(an.node_first_child(n), pn.node_first_child(n)) << "node " << n;
  ASSERT_EQ(an.node_last_child(n), pn.node_last_child(n)) << "node " << n;
  ASSERT_EQ(an.node_class_run(n), pn.node_class_run(n)) << "node " << n;
  ASSERT_EQ(an.node_attr_run(n), pn.node_attr_run(n)) << "node " << n;
  std::vector<std::string> attrs_a, attrs_p, classes_a, classes_p;
  auto collect = [](std::vector<std::string>& out) {
    return [&out](const dom::Attribute& attr) {
      out.push_back(std::string(attr.name) + "=" + std::string(attr.value));
      return true;
    };
  };
  dom::for_each_attribute(a, n, collect(attrs_a));
  dom::for_each_attribute(p, n, collect(attrs_p));
  ASSERT_EQ(attrs_a, attrs_p) << "node " << n;
  dom::for_each_class_name(a, n, [&](std::string_view c) { classes_a.emplace_back(c); });
  dom::for_each_class_name(p, n, [&](std::string_view c) { classes_p.emplace_back(c); });
  ASSERT_EQ(classes_a, classes_p) << "node " << n;
}

}  // namespace

void expect_same_document(const dom::DomView& archived, const dom::DomDocument& parsed) {
  // The parsed document is turned into a view, so both sides are read through the same accessors.
  dom::DomView p = dom::dom_view_from_document(parsed);
  const dom::DomView& a = archived;
  expect_equal_items(a.attr_values.heap.ends, p.attr_values.heap.ends, "attribute-value ends");
  EXPECT_EQ(a.attr_values.heap.bytes, p.attr_values.heap.bytes);
  expect_equal_items(a.attr_values.index(), p.attr_values.index(), "attribute-value index");
  ASSERT_EQ(a.attr_entries.size(), p.attr_entries.size());
  for (size_t i = 0; i < a.attr_entries.size(); ++i) {
    EXPECT_EQ(a.attr_entries[i].name, p.attr_entries[i].name);
    EXPECT_EQ(a.attr_entries[i].value, p.attr_entries[i].value);
  }
  expect_equal_items(a.attrs().entry_index(), p.attrs().entry_index(), "attribute-entry index");
  expect_equal_items(a.attr_runs, p.attr_runs, "attribute runs");
  expect_equal_items(a.identities.heap.ends, p.identities.heap.ends, "identity ends");
  EXPECT_EQ(a.identities.heap.bytes, p.identities.heap.bytes);
  expect_equal_items(a.identities.index(), p.identities.index(), "identity index");
  expect_equal_items(a.class_runs, p.class_runs, "class runs");
  expect_equal_items(a.ext_tags.table, p.ext_tags.table, "extended-tag table");
  ASSERT_EQ(a.ext_tags.side_map.size(), p.ext_tags.side_map.size());
  for (size_t i = 0; i < a.ext_tags.side_map.size(); ++i) {
    EXPECT_EQ(a.ext_tags.side_map[i].node, p.ext_tags.side_map[i].node);
    EXPECT_EQ(a.ext_tags.side_map[i].identity, p.ext_tags.side_map[i].identity);
  }
  ASSERT_EQ(a.nodes.node_count(), p.nodes.node_count());
  for (dom::NodeId n = 0; n < a.nodes.node_count(); ++n) {
    expect_same_node(a, p, n);
    // A failed ASSERT inside expect_same_node leaves only that helper, so this check ends the node
    // loop at the first differing node.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // to_contiguous joins the framed text back into one string before it is compared with the parsed
  // text.
  EXPECT_EQ(a.text.to_contiguous(), parsed.text);
  EXPECT_EQ(dom::to_html(a, false, 0), dom::to_html(p, false, 0));
}

// Calls every per-node reader, skipping attributes and classes for text and comment nodes, then
// renders in both modes. Only InvariantError is caught; any other exception still propagates.
void read_everything(const dom::DomView& v) {
  try {
    for (dom::NodeId n = 0; n < v.nodes.node_count(); ++n) {
      (void)dom::node_tag_name(v, n);
      (void)dom::node_text(v, n);
      v.nodes.following_node(n);
      if (v.nodes.is_text_or_comment(n)) continue;
      dom::for_each_attribute(v, n, [](const dom::Attribute&) { return true; });
      dom::for_each_class_name(v, n, [](std::string_view) {});
    }
    (void)dom::to_html(v, false, 0);
    (void)dom::to_html(v, true, 0);
  } catch (const InvariantError&) {
  }
}

}  // namespace sorvane::archive::fixture
