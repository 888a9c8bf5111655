// Archives for the in-place append tests: pages with metadata, an old
// archive written by a fresh build, an append of new pages, and what a
// reader sees in a file (every key, document and metadata row), so that two
// outcomes can be compared whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/append.h"
#include "archive/errors.h"
#include "archive/meta.h"
#include "common/result.h"
#include "platform/fault.h"

namespace sorvane::archive::append_testing {

// The schema of the metadata archives: title (str), size (int).
MetaSchema test_schema();

struct Page {
  std::string key;
  std::string html;
  // With a value the page is added with its row; without one, without meta.
  std::optional<std::string> title;
  int64_t size = 0;

  MetaRow row() const;  // borrows `title`
};

// `count` pages keyed `<prefix><i>`, each with a title when `with_titles`;
// an attribute value of `padding` bytes (stored in the record, uncompressed)
// makes a record larger than the writer's buffer.
std::vector<Page> make_pages(const std::string& prefix, int count, bool with_titles, size_t padding = 0);

// A fresh build of `pages` at `path`, with the test schema when `with_schema`.
void write_archive(const std::string& path, const std::vector<Page>& pages, bool with_schema);

// Opens `path` for appending, adds every page (with its row when it has a
// title and the archive a schema) and commits. The first error is returned.
Status append_pages(const std::string& path, const std::vector<Page>& pages);

struct StoredDocument {
  std::string key;
  std::string html;
  std::vector<std::string> meta;  // one text per field: "null", "str:..", "int:.."

  bool operator==(const StoredDocument&) const = default;
};
using Snapshot = std::vector<StoredDocument>;

// What a reader sees in the archive at `path`: its documents in order, each
// also found by its key. The open's error when it does not open.
Result<Snapshot> snapshot_of(const std::string& path);

// What the pages read back as (their key, HTML as parsed and rendered, row).
Snapshot expected_snapshot(const std::vector<Page>& pages, bool with_schema);

// Expects the archive at `path` to open and to hold exactly `pages`.
void expect_archive_holds(const std::string& path, const std::vector<Page>& pages, bool with_schema);

// Stores `trailer_position` as the header's recovery offset.
void set_recovery_offset(std::vector<uint8_t>& file, uint64_t trailer_position);

// An archive file as an append that stopped leaves it: the recovery offset
// pointing at its trailer, then `tail` bytes of 0xAB after it.
std::vector<uint8_t> with_abandoned_tail(std::vector<uint8_t> file, size_t tail);

// The header's recovery offset in the file at `path` (0 when none).
uint64_t recovery_offset_of(const std::string& path);

// A failed status of `kind` whose payload starts with `payload_prefix`.
void expect_error(const Status& status, ArchiveErrorKind kind, const std::string& payload_prefix);

std::vector<uint8_t> read_file(const std::string& path);
// Rewrites the file in place (the same file, cut to 0 first), as a writer of
// it would change it.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// `bytes` at `offset` of an image of a file, which grows as a write past
// its end would grow it.
void put_bytes(std::vector<uint8_t>& image, uint64_t offset, std::span<const uint8_t> bytes);
// The file's contents after each logged write and length change, starting
// from `start`: every state a process that watches the file can find it in.
std::vector<std::vector<uint8_t>> file_states(const std::vector<uint8_t>& start,
                                              const std::vector<platform::LoggedFileOp>& ops);

}  // namespace sorvane::archive::append_testing
