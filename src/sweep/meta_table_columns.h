// The whole metadata table as one record batch: the key column, then one
// typed column per metadata field, one row per document in archive order.
// There is no batch budget here: exactly one batch, of zero rows for an
// archive without documents.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "archive/meta.h"
#include "common/result.h"
#include "sweep/arrow/record_batch.h"
#include "sweep/scan_table_columns.h"
#include "sweep/table_inputs.h"

namespace sorvane::sweep {

// "key" utf8, not nullable, then one nullable field per metadata field
// typed by its kind (str utf8, int int64, float float64, bool boolean).
arrow::SchemaPtr meta_table_schema(const archive::MetaSchema& meta_schema);

// The stored key of document `doc_index`.
using KeyReader = std::function<std::string_view(uint64_t doc_index)>;

struct MetaTableInput {
  uint64_t doc_count = 0;
  KeyReader key_at;
  const archive::MetaSchema* meta_schema = nullptr;
  MetaCellReader meta_cell;  // field index, document index
  KeyQuoter quote_key = nullptr;
  uint64_t offset_limit = kUtf8OffsetLimit;  // lowered only by tests
};

// Fails with a compute error when the key column or a utf8 metadata column
// passes the offset limit (the key overflow names the key that crossed it),
// and with a corrupt-data error for a key that is not valid UTF-8.
Result<arrow::RecordBatch> meta_table_columns(const MetaTableInput& input, const arrow::SchemaPtr& schema);

}  // namespace sorvane::sweep
