// Reads an archive file written by the writers back through the format
// readers (trailer, tables, string blocks, records), checks how the pieces fit
// together, and opens its documents, so the writer tests need no reader of
// their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/header_trailer.h"
#include "archive/meta.h"
#include "archive/tables.h"
#include "dom/dom_view.h"

namespace sorvane::archive::readback {

// The whole file in a buffer aligned to 8, as a memory map would be.
class FileBytes {
 public:
  explicit FileBytes(const std::filesystem::path& path);
  std::span<const uint8_t> bytes() const {
    return {reinterpret_cast<const uint8_t*>(words_.data()), static_cast<size_t>(size_)};
  }

 private:
  std::vector<uint64_t> words_;
  uint64_t size_ = 0;
};

struct ReadBack {
  FileBytes file;
  Trailer trailer;
  std::vector<DocEntry> docs;
  std::vector<BundleEntry> bundles;
  std::vector<uint32_t> sort_index;
  std::optional<MetaTable> meta;  // when the metadata region is not empty

  std::span<const uint8_t> region(const Region& r) const;
  // The bundle that holds document `doc`.
  const BundleEntry& bundle_of(uint64_t doc) const;
};

// Reads the file and its tables, and checks with gtest assertions that the
// archive hangs together: regions in file order, records in document order
// before their bundle's block, bundles covering every document, each block
// and record passing the reader's checks, the sort index in key order. Sets a
// fatal failure (check with ASSERT_NO_FATAL_FAILURE) when a table cannot be
// read.
void read_back(const std::filesystem::path& path, std::optional<ReadBack>& out);

// The keys of the archive at `path`, in document order, read back whole
// (none when it cannot be read, with the failure set).
std::vector<std::string> keys_of(const std::filesystem::path& path);

// Calls `use` with a view of document `doc` that reads its text from the
// bundle's string frames.
void with_document(const ReadBack& archive, uint64_t doc, const std::function<void(const dom::DomView&)>& use);

// A new empty directory for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The files in `dir` (names only), sorted.
std::vector<std::string> dir_entries(const std::filesystem::path& dir);

}  // namespace sorvane::archive::readback
