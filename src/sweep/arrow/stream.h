// A reader over an in-memory list of record batches, exported as an
// ArrowArrayStream. The stream owns its copy of the list (references only)
// and of the schema, so it outlives whatever produced it and may be consumed
// and released on any thread.
#pragma once

#include <vector>

#include "common/status.h"
#include "sweep/arrow/abi.h"
#include "sweep/arrow/record_batch.h"
#include "sweep/arrow/schema.h"

namespace sorvane::arrow {

// Fills `out` with a stream yielding the batches in order, each once, then
// the end of the stream (get_next returns 0 with the array's release null)
// on every later call. Fails with an invalid-argument error, leaving `out`
// untouched, when a batch carries a schema other than `schema`. May throw
// std::bad_alloc before `out` is written; the callbacks never throw.
Status export_batch_stream(SchemaPtr schema, std::vector<RecordBatch> batches, ArrowArrayStream* out);

}  // namespace sorvane::arrow
