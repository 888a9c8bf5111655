/*
 * Helpers for the append tests: they build pages with predictable HTML and optional titles, write
 * them into a fresh archive or append them to an existing one, and reduce an archive to a Snapshot
 * that can be compared with the one expected from the pages. A Snapshot holds each document's key,
 * its HTML written out again and its metadata cells as tagged text. The byte-level helpers read
 * and rewrite whole files, replay logged writes and length changes onto an in-memory image, and
 * set or read the header's recovery offset. That offset is how a test fakes an append that stopped
 * half-way.
 */
#include "append_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <utility>

#include "archive/archive_document.h"
#include "archive/buffered_builder.h"
#include "archive/format.h"
#include "archive/header_trailer.h"
#include "archive/mapped_archive.h"
#include "common/invariant.h"
#include "dom/html_writer.h"
#include "dom/parse.h"

namespace sorvane::archive::append_testing {
namespace {

// A page that does not parse is recorded as a test failure, and an empty document is returned so
// the calling test can go on.
dom::DomDocument parse(const std::string& html) {
  Result<dom::DomDocument> doc = dom::parse_document(html);
  if (!doc.ok()) {
    ADD_FAILURE() << "test page does not parse: " << doc.status().message();
    return dom::DomDocument{};
  }
  return std::move(doc).value();
}

// Each cell becomes text tagged with its type, and an absent cell becomes "null", so snapshots
// compare as plain strings; for example, int 42 gives "int:42".
std::string cell_text(const std::optional<MetaValue>& v) {
  if (!v) return "null";
  switch (meta_value_type(*v)) {
    case MetaType::kStr: return "str:" + std::string(std::get<std::string_view>(*v));
    case MetaType::kInt: return "int:" + std::to_string(std::get<int64_t>(*v));
    case MetaType::kFloat: return "float:" + std::to_string(std::get<double>(*v));
    case MetaType::kBool: return std::get<bool>(*v) ? "bool:true" : "bool:false";
  }
  return "?";
}

}  // namespace

MetaSchema test_schema() { return {{"title", MetaType::kStr}, {"size", MetaType::kInt}}; }

// Dereferences title, so only pages that carry one may call this; write_archive and append_pages
// check p.title first.
MetaRow Page::row() const {
  return {MetaValue(std::string_view(*title)), MetaValue(size)};
}

// The class cycles through c0 to c2 and the padding character through 'a' to 'z' by index. size is
// the HTML length, so the int column differs from page to page and grows with padding.
std::vector<Page> make_pages(const std::string& prefix, int count, bool with_titles, size_t padding) {
  std::vector<Page> pages;
  for (int i = 0; i < count; ++i) {
    Page p;
    p.key = prefix + std::to_string(i);
    p.html = "<html><head><title>" + p.key + "</title></head><body><div class=\"c" + std::to_string(i % 3) +
             "\" id=\"d" + std::to_string(i) + "\"><p>page " + p.key + "</p><a href=\"/x/" + std::to_string(i) +
             "\" data-pad=\"" + std::string(padding, static_cast<char>('a' + i % 26)) + "\">link</a></div></body></html>";
    if (with_titles) p.title = "title of " + p.key;
    p.size = static_cast<int64_t>(p.html.size());
    pages.push_back(std::move(p));
  }
  return pages;
}

// Titled pages get a row only when the schema is set; every other page is added without meta.
void write_archive(const std::string& path, const std::vector<Page>& pages, bool with_schema) {
  BufferedBuilder builder;
  if (with_schema) {
    ASSERT_TRUE(set_meta_schema(builder, test_schema()).ok());
  }
  for (const Page& p : pages) {
    if (with_schema && p.title) {
      ASSERT_TRUE(builder_add_with_meta(builder, p.key, parse(p.html), p.row()).ok());
    } else {
      builder_add(builder, p.key, parse(p.html));
    }
  }
  Status written = write_new_archive(std::move(builder), path);
  ASSERT_TRUE(written.ok()) << written.message();
}

// A page gets a row only when it has a title and the opened archive has a schema. The first failed
// add returns before finish_writer is reached, so nothing is committed.
Status append_pages(const std::string& path, const std::vector<Page>& pages) {
  SV_ASSIGN_OR_RETURN(ArchiveAppender appender, append_archive_open(path));
  for (const Page& p : pages) {
    Result<bool> added = p.title && appender.meta_schema()
                             ? writer_add_with_meta(appender, p.key, parse(p.html), p.row())
                             : writer_add(appender, p.key, parse(p.html));
    if (!added.ok()) return added.status();
  }
  return finish_writer(std::move(appender));
}

namespace {

// Besides key, HTML and cells, each key is looked up again. If the lookup does not return the
// document's own index, the key is marked, so a damaged key index makes the snapshot differ.
Result<Snapshot> read_snapshot(const std::string& path) {
  SV_ASSIGN_OR_RETURN(ArchiveRef archive, open_mapped_archive(path));
  Snapshot out;
  for (uint64_t i = 0; i < archive->doc_count(); ++i) {
    SV_ASSIGN_OR_RETURN(ArchiveDocument doc, open_document(archive, i));
    StoredDocument d;
    d.key = std::string(document_key(doc));
    d.html = dom::to_html(document_dom_view_with_text(doc), false, 0);
    if (archive->meta_table()) {
      const MetaTableView& table = *archive->meta_table();
      for (uint64_t f = 0; f < table.column_count(); ++f) d.meta.push_back(cell_text(meta_cell(table.column(f), i)));
    }
    std::optional<uint32_t> found = find_key(*archive, d.key);
    if (!found || *found != i) d.key += " (not found by key)";
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

Result<Snapshot> snapshot_of(const std::string& path) {
  // Damage that passes the checks surfaces as an InvariantError while the
  // document is read; here it is one more way not to open as either archive.
  try {
    return read_snapshot(path);
  } catch (const InvariantError& e) {
    return Status(Code::kCorrupt, std::string("damaged document: ") + e.what());
  }
}

// The expected HTML goes through the same parse and to_html flags as read_snapshot, so both sides
// compare in one form. A page without a title is expected to hold null in both columns.
Snapshot expected_snapshot(const std::vector<Page>& pages, bool with_schema) {
  Snapshot out;
  for (const Page& p : pages) {
    StoredDocument d;
    d.key = p.key;
    dom::DomDocument doc = parse(p.html);
    d.html = dom::to_html(dom::dom_view_from_document(doc), false, 0);
    if (with_schema) {
      if (p.title) {
        d.meta = {"str:" + *p.title, "int:" + std::to_string(p.size)};
      } else {
        d.meta = {"null", "null"};
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

void expect_archive_holds(const std::string& path, const std::vector<Page>& pages, bool with_schema) {
  Result<Snapshot> got = snapshot_of(path);
  ASSERT_TRUE(got.ok()) << got.status().message();
  EXPECT_EQ(*got, expected_snapshot(pages, with_schema));
}

// Kinds are compared by name so that a mismatch prints readably. The payload is matched only by
// its prefix, so any text after it, such as a system error, may vary.
void expect_error(const Status& status, ArchiveErrorKind kind, const std::string& payload_prefix) {
  ASSERT_FALSE(status.ok());
  std::optional<ArchiveError> e = archive_error_of(status);
  ASSERT_TRUE(e.has_value()) << status.message();
  EXPECT_EQ(archive_error_kind_name(e->kind()), archive_error_kind_name(kind)) << status.message();
  EXPECT_EQ(e->payload().substr(0, payload_prefix.size()), payload_prefix) << status.message();
}

// A file that cannot be opened reads as an empty vector.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A write past the end grows the image with zero bytes first; for example, 10 bytes at offset 95
// of a 100-byte image leave it 105 bytes long.
void put_bytes(std::vector<uint8_t>& image, uint64_t offset, std::span<const uint8_t> bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<ptrdiff_t>(offset));
}

// The first state is the start, and a state is added only when an operation changed the bytes, so
// syncs and identical rewrites add none.
std::vector<std::vector<uint8_t>> file_states(const std::vector<uint8_t>& start,
                                              const std::vector<platform::LoggedFileOp>& ops) {
  std::vector<std::vector<uint8_t>> states = {start};
  for (const platform::LoggedFileOp& op : ops) {
    std::vector<uint8_t> next = states.back();
    if (op.op == platform::FileOp::kWrite) put_bytes(next, op.offset, op.bytes);
    if (op.op == platform::FileOp::kSetLength) next.resize(op.offset);
    if (next != states.back()) states.push_back(std::move(next));
  }
  return states;
}

void set_recovery_offset(std::vector<uint8_t>& file, uint64_t trailer_position) {
  std::array<uint8_t, 6> stored = *encode_recovery_offset(trailer_position);
  std::copy(stored.begin(), stored.end(), file.begin() + kRecoveryOffsetAt);
}

// The recovery offset is pointed at the current trailer before the file grows. The last
// trailer-sized bytes then become 0xAB filler, and readers must fall back to that offset.
std::vector<uint8_t> with_abandoned_tail(std::vector<uint8_t> file, size_t tail) {
  set_recovery_offset(file, file.size() - kTrailerSize);
  file.resize(file.size() + tail, 0xAB);
  return file;
}

// A header that yields no offset counts as 0, which the tests read as no recovery offset.
uint64_t recovery_offset_of(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return header_recovery_offset(bytes).value_or(0);
}

}  // namespace sorvane::archive::append_testing
