// Where the batching of a flat-table scan puts each document: the batches,
// and per document its batch, its first row there and where its bytes start
// in each column. Made on one thread in archive order with every check and
// message of the batching (the closing rule, the offset limits, the verdict
// of the UTF-8 check), so that filling the columns afterwards can be shared
// among threads and cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/meta.h"
#include "common/result.h"
#include "sweep/batch_closing.h"
#include "sweep/scan_table_batches.h"

namespace sorvane::sweep {

struct PlannedBatch {
  uint64_t rows = 0;
  ColumnBytes bytes;                 // value bytes of each utf8 column
  std::vector<uint64_t> attr_nulls;  // per attribute column
  std::vector<uint64_t> meta_nulls;  // per metadata column

  PlannedBatch(size_t attr_count, size_t meta_count)
      : bytes(attr_count, meta_count), attr_nulls(attr_count, 0), meta_nulls(meta_count, 0) {}
};

// Per document, a column slot each: the key, the text (unused without a text
// column), each attribute column, then each metadata column.
struct ScanTablePlan {
  std::vector<PlannedBatch> batches;
  size_t attr_count = 0;
  size_t meta_count = 0;
  std::vector<size_t> doc_batch;
  std::vector<uint64_t> doc_row;    // the document's first row within its batch
  std::vector<uint64_t> doc_bytes;  // slots() per document: its first value byte in each utf8 column
  std::vector<std::optional<archive::MetaValue>> doc_metas;  // meta_count per document

  static constexpr size_t kKeySlot = 0;
  static constexpr size_t kTextSlot = 1;
  static size_t attr_slot(size_t i) { return 2 + i; }
  size_t meta_slot(size_t j) const { return 2 + attr_count + j; }
  size_t slots() const { return 2 + attr_count + meta_count; }
  const uint64_t* bytes_of(size_t doc) const { return doc_bytes.data() + doc * slots(); }
  const std::optional<archive::MetaValue>* metas_of(size_t doc) const { return doc_metas.data() + doc * meta_count; }
};

// Every failure of the batching comes from here: the error that filling the
// columns one document after another would meet first. Nothing is built.
Result<ScanTablePlan> plan_scan_table_batches(std::span<const ScanTableDoc> docs,
                                              const ScanTableBatchOptions& options);

}  // namespace sorvane::sweep
