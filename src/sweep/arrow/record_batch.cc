/*
 * Validates the parts of a record batch against its schema before the private constructor may run,
 * and returns an invalid-argument error for the first check that fails. The checks run in this
 * order: schema present, length not negative, column count, then per column in field order its
 * presence, type, length and nulls.
 */
#include "sweep/arrow/record_batch.h"

#include <string>
#include <utility>

#include "sweep/arrow/error.h"

namespace sorvane::arrow {

Result<RecordBatch> RecordBatch::make(SchemaPtr schema, std::vector<ArrayPtr> columns, int64_t num_rows) {
  if (!schema) return invalid_argument_error("record batch without a schema");
  if (num_rows < 0) return invalid_argument_error("record batch of negative length");
  const std::vector<Field>& fields = schema->fields;
  if (columns.size() != fields.size()) {
    return invalid_argument_error("number of columns(" + std::to_string(columns.size()) +
                                  ") must match number of fields(" + std::to_string(fields.size()) + ") in schema");
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    // This check must come before the dereference below, so a null column pointer yields an error
    // that names its field.
    if (!columns[i]) return invalid_argument_error("column '" + field.name + "' is missing");
    const Array& column = *columns[i];
    if (column.type() != field.type) {
      return invalid_argument_error("column types must match schema types, expected " +
                                    std::string(type_name(field.type)) + " but found " +
                                    std::string(type_name(column.type())) + " at column index " + std::to_string(i));
    }
    if (column.length() != num_rows) {
      return invalid_argument_error("all columns in a record batch must have the same length: column '" +
                                    field.name + "' holds " + std::to_string(column.length()) + " rows, not " +
                                    std::to_string(num_rows));
    }
    // Relies on the array's own null_count; a nullable field accepts any count.
    if (!field.nullable && column.null_count() != 0) {
      return invalid_argument_error("Column '" + field.name + "' is declared as non-nullable but contains null values");
    }
  }
  // Only reached when every check passed, so each batch built here satisfies all of them.
  return RecordBatch(std::move(schema), std::move(columns), num_rows);
}

}  // namespace sorvane::arrow
