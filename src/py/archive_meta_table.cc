// Archive.meta_table(): the whole metadata table as one record batch, keys
// from the document table, values from the metadata columns; no document is
// opened. The column work runs with the interpreter lock released.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "py/archive_objects.h"
#include "py/archive_queries.h"
#include "py/arrow_result.h"
#include "py/entry.h"
#include "py/quoted_text.h"
#include "py/without_lock.h"
#include "sweep/meta_table_columns.h"

namespace sorvane::py {

PyObject* archive_meta_table_entry(PyObject* self, PyObject*) {
  return entry([&]() -> PyObject* {
    const archive::ArchiveRef& archive = reinterpret_cast<ArchiveObject*>(self)->contents.archive;
    std::optional<archive::MetaSchema> meta_schema = archive->meta_schema();
    if (!meta_schema || !archive->meta_table()) return raise(PyExc_ValueError, "archive carries no metadata");
    arrow::SchemaPtr schema = sweep::meta_table_schema(*meta_schema);

    const archive::DocTableView& docs = archive->doc_entries();
    const archive::MetaTableView& table = *archive->meta_table();
    sweep::MetaTableInput input;
    input.doc_count = archive->doc_count();
    input.key_at = [&docs](uint64_t i) -> std::string_view { return docs.entry(i).key; };
    input.meta_schema = &*meta_schema;
    input.meta_cell = [&table](uint64_t field, uint64_t i) { return archive::meta_cell(table.column(field), i); };
    input.quote_key = quoted;

    Result<arrow::RecordBatch> batch = without_lock([&] { return sweep::meta_table_columns(input, schema); });
    if (!batch.ok()) return raise_status(batch.status());
    std::vector<arrow::RecordBatch> batches;
    batches.push_back(std::move(batch).value());
    return new_arrow_result_object(std::move(batches), std::move(schema));
  });
}

}  // namespace sorvane::py
