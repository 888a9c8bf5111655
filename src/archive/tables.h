// The doc table (one DocEntry per document, in document order), the bundle
// table (one BundleEntry per bundle) and the sort index (document indices in
// key order), each a section whose 16-byte root is one relative vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/structural_check.h"
#include "common/result.h"

namespace sorvane::archive {

struct DocEntry {
  std::string key;
  uint16_t grapheme_count = 0;
  uint64_t content_hash = 0;
  uint64_t record_offset = 0;
  uint64_t record_length = 0;

  bool operator==(const DocEntry&) const = default;
};

struct BundleEntry {
  uint32_t first_doc = 0;
  uint32_t doc_count = 0;
  uint64_t block_offset = 0;
  uint64_t block_length = 0;

  bool operator==(const BundleEntry&) const = default;
};

Result<std::vector<uint8_t>> serialize_doc_table(std::span<const DocEntry> entries);
Result<std::vector<uint8_t>> serialize_bundle_table(std::span<const BundleEntry> entries);
Result<std::vector<uint8_t>> serialize_sort_index(std::span<const uint32_t> order);

// Key order: fewer graphemes first, then the key bytes as unsigned bytes, a
// prefix before the longer key.
bool key_order_less(uint16_t graphemes_a, std::string_view key_a, uint16_t graphemes_b, std::string_view key_b);
// Document indices 0..n-1 sorted stably by key order.
std::vector<uint32_t> sort_doc_order(std::span<const DocEntry> entries);

// ---- reading sections that passed the structural check, in place ----

struct DocEntryRef {
  std::string_view key;
  uint16_t grapheme_count;
  uint64_t content_hash;
  uint64_t record_offset;
  uint64_t record_length;
};

// The array of fixed-size entries at the root of a checked table section.
class EntryArray {
 public:
  uint64_t size() const { return count_; }

 protected:
  // Locates the array; false when the section fails the structural check.
  bool locate(std::span<const uint8_t> section, RootType root_type, size_t entry_size);
  // The position of entry i; an index past the end is a broken invariant.
  size_t entry_at(uint64_t i, size_t entry_size, const char* what) const;

  std::span<const uint8_t> bytes_;
  size_t array_ = 0;
  uint64_t count_ = 0;
};

class DocTableView : public EntryArray {
 public:
  // Nothing when the section fails the structural check.
  static std::optional<DocTableView> check(std::span<const uint8_t> section);
  DocEntryRef entry(uint64_t i) const;
};

class BundleTableView : public EntryArray {
 public:
  static std::optional<BundleTableView> check(std::span<const uint8_t> section);
  BundleEntry entry(uint64_t i) const;
};

// The sort index's entries, or nothing when it fails the structural check.
std::optional<std::span<const uint32_t>> checked_sort_index(std::span<const uint8_t> section);

// Owned copies for an in-place append; Deserialize with the structural
// failure text.
Result<std::vector<DocEntry>> load_doc_table(std::span<const uint8_t> section);
Result<std::vector<BundleEntry>> load_bundle_table(std::span<const uint8_t> section);

}  // namespace sorvane::archive
