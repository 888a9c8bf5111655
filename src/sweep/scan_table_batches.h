// Turns the rows of a flat-table scan into record batches: a batch is closed
// before a document that would pass the byte budget (batch_closing.h), and
// the 32-bit offset limit of utf8 columns is enforced. A document's rows are
// never split. Where each document goes is decided first, on the calling
// thread (scan_table_batch_plan.h); the columns are then filled by several
// threads at once (scan_table_batch_fill.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "sweep/arrow/record_batch.h"
#include "sweep/batch_budget.h"
#include "sweep/scan_table_columns.h"
#include "sweep/table_inputs.h"

namespace sorvane::sweep {

// One matching document: its key beside its rows, in archive order.
struct ScanTableDoc {
  std::string_view key;
  const ScanTableDocRows* rows;
};

struct ScanTableBatchOptions {
  bool text = false;
  std::span<const AttrColumn> attrs;
  std::span<const MetaColumnSpec> metas;
  MetaCellReader meta_cell;  // needed when `metas` is not empty
  KeyQuoter quote_key = nullptr;
  uint64_t budget = kDefaultBatchBytes;
  uint64_t offset_limit = kUtf8OffsetLimit;  // lowered only by tests
  // The most threads that fill the columns; 0 asks the platform.
  unsigned processors = 0;
};

// The batches, all against `schema` (scan_table_schema of the same columns);
// none when there is no row. Fails, dropping every batch, with:
// - a compute error when one document's values alone pass the offset limit
//   in its key, text or an attribute column (single_column_overflow_message)
//   or in a utf8 metadata column (kMetaColumnOverflowMessage);
// - a corrupt-data error when a key, text or attribute value is not valid
//   UTF-8 (it never leaves as Arrow utf8); rows whose `checked` is set are
//   taken at their word, the others are checked here;
// - an internal error when a document's rows disagree with the columns.
Result<std::vector<arrow::RecordBatch>> scan_table_batches(std::span<const ScanTableDoc> docs,
                                                           const arrow::SchemaPtr& schema,
                                                           const ScanTableBatchOptions& options);

}  // namespace sorvane::sweep
