// Builds the stored form of a few documents the way the writer will: each
// record serialised on its own, their texts compressed into one bundle
// string block. Also compares an archived view with the parsed document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/bundle_strings.h"
#include "archive/doc_record.h"
#include "archive/framed_text.h"
#include "dom/document.h"
#include "dom/dom_view.h"

namespace sorvane::archive::fixture {

struct StoredBundle {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> block;
  size_t raw_bytes = 0;  // text before compression
};

// Parses each page (it must parse), prepares it under its key and stores it.
StoredBundle store_pages(const std::vector<std::pair<std::string, std::string>>& keyed_html);
StoredBundle store_documents(std::vector<PreparedDocument> docs);

dom::DomDocument parse_or_die(std::string_view html);

// One opened document: its checked record and a framed text over the bundle.
struct OpenedDocument {
  DocumentRecordView record;
  FrameRange frames;
  std::unique_ptr<FrameCells> cells;
  std::unique_ptr<FramedDocumentText> text;

  dom::DomView view() const;
};
// Opens document `doc` of a checked block; fails the test on a check error.
OpenedDocument open_document(const std::vector<uint8_t>& record, const BundleStringsView& block, uint64_t doc);

// Every store, node, name, attribute, class and text byte of `archived`
// equals the parsed document's (which may be wide where the record is narrow).
void expect_same_document(const dom::DomView& archived, const dom::DomDocument& parsed);

// Reads everything a damaged but checked view offers; stops at the first
// InvariantError, which is how damage is meant to surface.
void read_everything(const dom::DomView& view);

}  // namespace sorvane::archive::fixture
