// Archive.scan_table(): every match of a selector across the archive as one
// flat Arrow table, one row per match in archive and then document order.
// The column checks and the selector's compilation run under the interpreter
// lock; the sweep and then the batching run with it released.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "py/archive_errors.h"
#include "py/archive_objects.h"
#include "py/archive_queries.h"
#include "py/arrow_result.h"
#include "py/convert.h"
#include "py/entry.h"
#include "py/quoted_text.h"
#include "py/without_lock.h"
#include "sweep/batch_budget.h"
#include "sweep/scan_table_batches.h"
#include "sweep/scan_table_rows.h"

namespace sorvane::py {
namespace {

// An optional list of texts: absent and None both ask for nothing.
bool to_optional_text_list(PyObject* o, std::vector<std::string>* out) {
  if (o == nullptr || o == Py_None) return true;
  return to_text_list(o, out);
}

PyObject* fail_value(const std::string& message) { return raise(PyExc_ValueError, message); }

// The attribute names may take neither the key column's name nor, with
// text=True, the text column's; nor may two of them match case-insensitively.
bool check_attr_names(const std::vector<std::string>& attrs, bool text) {
  for (const std::string& name : attrs) {
    if (equals_ascii_folded(name, "key")) {
      fail_value("scan_table: attribute name \"key\" collides with the key column");
      return false;
    }
    if (text && equals_ascii_folded(name, "text")) {
      fail_value("scan_table: attribute name \"text\" collides with the text column (text=True)");
      return false;
    }
  }
  for (size_t i = 1; i < attrs.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (equals_ascii_folded(attrs[i], attrs[j])) {
        fail_value("scan_table: duplicate attribute column " + quoted(attrs[i]) +
                   " (names match case-insensitively)");
        return false;
      }
    }
  }
  return true;
}

// The metadata columns asked for, each a field of the archive's schema
// (matched exactly) whose name no other column takes.
std::optional<std::vector<sweep::MetaColumnSpec>> meta_column_specs(const archive::MappedArchive& archive,
                                                                    const std::vector<std::string>& metas,
                                                                    const std::vector<std::string>& attrs,
                                                                    bool text) {
  std::vector<sweep::MetaColumnSpec> columns;
  if (metas.empty()) return columns;
  std::optional<archive::MetaSchema> schema = archive.meta_schema();
  if (!schema) {
    fail_value("scan_table: meta requested but the archive carries no metadata");
    return std::nullopt;
  }
  columns.reserve(metas.size());
  for (size_t i = 0; i < metas.size(); ++i) {
    const std::string& name = metas[i];
    std::optional<size_t> field = archive::meta_field_index(*schema, name);
    if (!field) {
      fail_value("scan_table: meta field " + quoted(name) + " is not in the archive's meta_schema");
      return std::nullopt;
    }
    bool collides = equals_ascii_folded(name, "key") || (text && equals_ascii_folded(name, "text"));
    for (const std::string& attr : attrs) collides = collides || equals_ascii_folded(name, attr);
    for (size_t j = 0; j < i; ++j) collides = collides || equals_ascii_folded(name, metas[j]);
    if (collides) {
      fail_value("scan_table: meta column " + quoted(name) + " collides with another column");
      return std::nullopt;
    }
    columns.push_back({name, static_cast<uint64_t>(*field), static_cast<uint8_t>((*schema)[*field].type)});
  }
  return columns;
}

}  // namespace

PyObject* archive_scan_table_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> PyObject* {
    static const char* const names[] = {"selector", "text", "attrs", "meta"};
    static const Signature sig{"Archive.scan_table()", names, 4, 1, 1};
    Bound<4> a{};
    if (!bind_fast(sig, args, nargs, kwnames, a.data())) return nullptr;
    CssArg selector;
    bool text = false;
    std::vector<std::string> attr_names;
    std::vector<std::string> meta_names;
    if (!convert_param("selector", [&] { return selector.convert(a[0]); })) return nullptr;
    if (a[1] != nullptr && !convert_param("text", [&] { return to_strict_bool(a[1], &text); })) return nullptr;
    if (!convert_param("attrs", [&] { return to_optional_text_list(a[2], &attr_names); })) return nullptr;
    if (!convert_param("meta", [&] { return to_optional_text_list(a[3], &meta_names); })) return nullptr;

    const archive::ArchiveRef& archive = reinterpret_cast<ArchiveObject*>(self)->contents.archive;
    if (!check_attr_names(attr_names, text)) return nullptr;
    std::optional<std::vector<sweep::MetaColumnSpec>> metas =
        meta_column_specs(*archive, meta_names, attr_names, text);
    if (!metas) return nullptr;
    const std::vector<sweep::AttrColumn> attrs = sweep::attr_columns_from_names(attr_names);
    const css::SelectorList* compiled = selector.compile();
    if (compiled == nullptr) return nullptr;
    arrow::SchemaPtr schema = sweep::scan_table_schema(text, attrs, *metas);

    sweep::SweepOptions sweep_options;
    sweep_options.quote_key = quoted;
    Result<std::vector<sweep::ScanTableSweepRow>> rows =
        without_lock([&] { return sweep::sweep_scan_table(archive, *compiled, text, attrs, sweep_options); });
    if (!rows.ok()) return raise_archive_error(rows.status());

    sweep::ScanTableBatchOptions batch_options;
    batch_options.text = text;
    batch_options.attrs = attrs;
    batch_options.metas = *metas;
    if (!metas->empty()) {
      const archive::MetaTableView& table = *archive->meta_table();
      batch_options.meta_cell = [&table](uint64_t field, uint64_t i) {
        return archive::meta_cell(table.column(field), i);
      };
    }
    batch_options.quote_key = quoted;
    // Read while the interpreter lock is held: Python code may set the
    // environment from another thread, and reads must not race such writes.
    batch_options.budget = sweep::read_batch_budget();
    Result<std::vector<arrow::RecordBatch>> batches = without_lock([&] {
      const std::vector<sweep::ScanTableDoc> docs = sweep::scan_table_docs(rows.value());
      Result<std::vector<arrow::RecordBatch>> out = sweep::scan_table_batches(docs, schema, batch_options);
      // The batches hold copies: the rows go now, still without the lock.
      sweep::release_scan_table_rows(rows.value());
      return out;
    });
    if (!batches.ok()) return raise_status(batches.status());
    return new_arrow_result_object(std::move(batches).value(), std::move(schema));
  });
}

}  // namespace sorvane::py
