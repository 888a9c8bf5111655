// ArrowResult: the record batches of a whole-archive table (scan_table,
// meta_table) against one shared schema, exported to Python readers over the
// Arrow PyCapsule stream interface.
#pragma once

#include <Python.h>

#include <vector>

#include "sweep/arrow/record_batch.h"
#include "sweep/arrow/schema.h"

namespace sorvane::py {

struct ArrowResultContents {
  std::vector<arrow::RecordBatch> batches;
  arrow::SchemaPtr schema;
};

struct ArrowResultObject {
  PyObject_HEAD
  ArrowResultContents contents;
};

PyTypeObject* arrow_result_type();

PyObject* new_arrow_result_object(std::vector<arrow::RecordBatch> batches, arrow::SchemaPtr schema);

}  // namespace sorvane::py
