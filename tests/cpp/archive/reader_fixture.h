// Whole archives built in memory from the format builders, laid out as the
// writer lays them out but with the bundle size, dictionary and metadata
// chosen by the test, and with the position of every region reported so a
// test can damage one on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/errors.h"
#include "archive/header_trailer.h"
#include "archive/meta.h"
#include "archive/tables.h"
#include "common/status.h"

namespace sorvane::archive::fixture {

struct TestDoc {
  TestDoc(std::string k, std::string h, std::optional<MetaRow> r = std::nullopt)
      : key(std::move(k)), html(std::move(h)), row(std::move(r)) {}

  std::string key;
  std::string html;
  std::optional<MetaRow> row;  // with a schema: nothing means all nulls
  // Zero bytes stored after the text its nodes reference, as a hostile
  // archive's frames may claim: the builder never leaves any.
  uint32_t unreferenced_text = 0;
};

struct BuildOptions {
  size_t docs_per_bundle = 2;
  std::vector<uint8_t> dictionary;  // raw dictionary bytes; empty for none
  std::optional<MetaSchema> schema;
};

// Default options with `docs_per_bundle` documents per bundle.
BuildOptions bundles_of(size_t docs_per_bundle);

struct BuiltArchive {
  std::vector<uint8_t> bytes;
  Trailer trailer;
  uint64_t trailer_position = 0;
  std::vector<Region> records;  // per document
  std::vector<Region> blocks;   // per bundle
};

BuiltArchive build_archive(const std::vector<TestDoc>& docs, const BuildOptions& options = {});

// Rewrites the trailer at the end of `built.bytes` from `built.trailer`.
void rewrite_trailer(BuiltArchive& built);

// Appends `section` (padded to 8) after the trailer, points `region` at it
// and writes a new trailer at the end; the old one stays where it was.
void replace_section(BuiltArchive& built, Region Trailer::*region, const std::vector<uint8_t>& section);

// A small archive with something of everything: two bundles (3 and 1
// documents), metadata of all four types with nulls, keys inline and out of
// line (16 and 17 bytes, non-ASCII), a document without text and a small
// dictionary.
BuiltArchive small_mixed_archive();
// Its documents, in order.
std::vector<TestDoc> small_mixed_docs();

// A schema with one field of each type.
MetaSchema four_type_schema();

// The doc table entries of an archive that opens, copied.
std::vector<DocEntry> doc_entries_of(const std::vector<uint8_t>& archive_bytes);
// The bytes of one region.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, const Region& region);

// Bytes that zstd refuses to prepare as a dictionary: its dictionary magic
// followed by damaged entropy tables.
std::vector<uint8_t> dictionary_zstd_refuses();

// The status is an ArchiveError of `kind` whose payload is `payload`.
void expect_archive_error(const Status& status, ArchiveErrorKind kind, std::string_view payload);

// `bytes` written to a new file under the test temporary directory; its path.
std::string write_temp_file(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace sorvane::archive::fixture
