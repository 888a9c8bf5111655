// A record batch: columns of equal length against a shared schema. Copying a
// batch copies references only; the buffers stay shared.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "sweep/arrow/array.h"
#include "sweep/arrow/schema.h"

namespace sorvane::arrow {

class RecordBatch {
 public:
  // Checks that there is one column per field, of the field's type and of
  // `num_rows` rows, and that no column of a non-nullable field holds a null.
  static Result<RecordBatch> make(SchemaPtr schema, std::vector<ArrayPtr> columns, int64_t num_rows);

  const SchemaPtr& schema() const { return schema_; }
  const std::vector<ArrayPtr>& columns() const { return columns_; }
  int64_t num_rows() const { return num_rows_; }

 private:
  RecordBatch(SchemaPtr schema, std::vector<ArrayPtr> columns, int64_t num_rows)
      : schema_(std::move(schema)), columns_(std::move(columns)), num_rows_(num_rows) {}

  SchemaPtr schema_;
  std::vector<ArrayPtr> columns_;
  int64_t num_rows_;
};

}  // namespace sorvane::arrow
