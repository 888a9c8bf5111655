// Metadata sections for the meta tests: built through the builder, then read
// or patched at the positions the layout gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/meta.h"
#include "archive/meta_format.h"
#include "archive/rel_layout.h"
#include "common/le_bytes.h"

namespace sorvane::archive::meta_test {

using Bytes = std::vector<uint8_t>;

inline Bytes build_section(const MetaSchema& schema, const std::vector<MetaRow>& rows) {
  MetaTableBuilder builder = new_meta_builder(schema);
  for (const MetaRow& row : rows) EXPECT_TRUE(append_meta_row(builder, row).ok());
  Result<Bytes> bytes = serialize_meta_table(finish_meta_columns(std::move(builder)));
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? std::move(bytes).value() : Bytes{};
}

inline size_t root_of(const Bytes& s) { return s.size() - kMetaTableRootSize; }

// The position the relative vector at `field` points at.
inline size_t array_at(const Bytes& s, size_t field) {
  return static_cast<size_t>(static_cast<int64_t>(field) + load_rel_vector(s.data() + field).distance);
}

inline size_t column_record(const Bytes& s, size_t j) {
  return array_at(s, root_of(s) + kMetaColumnsAt) + j * kMetaColumnSize;
}

inline void set_count(Bytes& s, size_t field, uint64_t count) { store_u64(s.data() + field + 8, count); }
inline void move_array(Bytes& s, size_t field, int64_t by) {
  store_i64(s.data() + field, load_rel_vector(s.data() + field).distance + by);
}

// "" when the table passes both checks, else the Validate payload (or a
// marker for a structural failure).
inline std::string validate_text(const Bytes& s, uint64_t doc_count) {
  std::optional<MetaTableView> view = MetaTableView::check(s);
  if (!view) return "<structural>";
  Status st = validate_meta_table(*view, doc_count);
  if (st.ok()) return "";
  std::optional<ArchiveError> e = archive_error_of(st);
  EXPECT_TRUE(e.has_value());
  if (!e) return "<not an archive error>";
  EXPECT_EQ(e->kind(), ArchiveErrorKind::kValidate);
  return e->payload();
}

inline std::string payload_of(const Status& st) {
  std::optional<ArchiveError> e = archive_error_of(st);
  return e ? e->payload() : std::string(st.message());
}

}  // namespace sorvane::archive::meta_test
