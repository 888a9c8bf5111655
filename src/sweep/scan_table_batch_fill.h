// Fills the columns of planned batches (scan_table_batch_plan.h) and closes
// them into record batches. Each batch's buffers are allocated at their final
// size first; then threads copy one document at a time into the places the
// plan gave it, so no two write the same byte, bar the bitmap bytes that two
// neighbouring documents share (arrow/shared_bitmap.h). The calling thread
// only allocates and stitches the filled buffers into arrays and batches.
#pragma once

#include <span>
#include <vector>

#include "common/result.h"
#include "sweep/arrow/record_batch.h"
#include "sweep/scan_table_batch_plan.h"
#include "sweep/scan_table_batches.h"

namespace sorvane::sweep {

// `threads`: how many threads copy; at least one is started.
Result<std::vector<arrow::RecordBatch>> fill_scan_table_batches(std::span<const ScanTableDoc> docs,
                                                                const ScanTablePlan& plan,
                                                                const arrow::SchemaPtr& schema,
                                                                const ScanTableBatchOptions& options,
                                                                unsigned threads);

}  // namespace sorvane::sweep
