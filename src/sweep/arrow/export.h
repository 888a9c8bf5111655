// Export of schemas, arrays and record batches through the C Data Interface.
//
// Every exported structure owns, through its private data, references to what
// it points at (the buffers, the schema's names), so it stays valid after the
// producer's objects are gone, and its release may run on any thread: it only
// drops reference counts. Each child has its own private data and release, so
// a consumer may move a child out and release the parent first.
//
// All allocation happens before `out` is written; when it throws
// std::bad_alloc, `out` is untouched and nothing leaks.
#pragma once

#include "sweep/arrow/abi.h"
#include "sweep/arrow/array.h"
#include "sweep/arrow/record_batch.h"
#include "sweep/arrow/schema.h"

namespace sorvane::arrow {

// A struct ("+s") without name or flags whose children are the fields.
void export_schema(const SchemaPtr& schema, ArrowSchema* out);

// One column with offset 0; buffers per the column's type (validity first,
// null when the array has no null).
void export_array(const ArrayPtr& array, ArrowArray* out);

// A struct array of the batch's length, without validity, one child per column.
void export_record_batch(const RecordBatch& batch, ArrowArray* out);

}  // namespace sorvane::arrow
