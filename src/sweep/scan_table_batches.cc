#include "sweep/scan_table_batches.h"

#include "sweep/scan_table_batch_fill.h"
#include "sweep/scan_table_batch_plan.h"
#include "sweep/sweep_engine.h"

namespace sorvane::sweep {

Result<std::vector<arrow::RecordBatch>> scan_table_batches(std::span<const ScanTableDoc> docs,
                                                           const arrow::SchemaPtr& schema,
                                                           const ScanTableBatchOptions& options) {
  // Every check and every batch boundary first, in archive order; then the
  // copies, shared among as many threads as a sweep of these documents has.
  SV_ASSIGN_OR_RETURN(ScanTablePlan plan, plan_scan_table_batches(docs, options));
  return fill_scan_table_batches(docs, plan, schema, options, sweep_worker_count(docs.size(), options.processors));
}

}  // namespace sorvane::sweep
