/*
 * Runs a CSS selector over one document's DOM and turns each matched element into a row: its text
 * and each requested attribute are appended to shared buffers, closed by a per-row end and, for
 * attributes, a validity flag. sweep_scan_table does this per archive document within a sweep,
 * stamping the rows with the document index and a UTF-8 verdict computed on the worker.
 * scan_table_docs pairs keys with pointers into the sweep results, so those results must stay in
 * place while the docs are used.
 */
#include "sweep/scan_table_rows.h"

#include <utility>

#include "archive/archive_document.h"
#include "css/select.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "sweep/claimed_work.h"
#include "sweep/scan_table_rows_check.h"

namespace sorvane::sweep {
namespace {

// One column's name, resolved once per document rather than per match.
struct ColumnLookup {
  bool is_class;
  dom::AttrName name;
};

// Appends the column's value for element n and closes its row.
void append_attr_row(const dom::DomView& view, dom::NodeId n, const ColumnLookup& column, AttrPart& part) {
  bool valid = false;
  if (column.is_class) {
    dom::for_each_class_name(view, n, [&](std::string_view name) {
      // Class names are joined with single spaces, so names a and b give "a b"; if no class name
      // is reported the row stays null.
      if (valid) part.values += ' ';
      part.values += name;
      valid = true;
    });
  } else if (std::optional<std::string_view> value = dom::element_attr_value(view, n, column.name)) {
    part.values += *value;
    valid = true;
  }
  // An end is pushed for every row, null ones included, so ends and validity stay one per row and
  // a null row holds no bytes.
  part.ends.push_back(part.values.size());
  part.validity.push_back(valid ? 1 : 0);
}

}  // namespace

std::optional<ScanTableDocRows> collect_scan_table_rows(const dom::DomView& view, const css::SelectorList& selector,
                                                        bool text, std::span<const AttrColumn> attrs) {
  std::vector<ColumnLookup> columns;
  columns.reserve(attrs.size());
  // Each attribute name is resolved once per document instead of once per matched element.
  for (const AttrColumn& a : attrs) columns.push_back({a.is_class, dom::AttrName::from_name(a.name)});

  ScanTableDocRows rows;
  rows.attrs.resize(attrs.size());
  if (text) rows.text.emplace();
  css::SelectIter it(selector, view, 0);
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) {
    if (rows.text) {
      dom::write_element_text(view, n, rows.text->bytes);
      rows.text->ends.push_back(rows.text->bytes.size());
    }
    ++rows.row_count;
    for (size_t c = 0; c < columns.size(); ++c) append_attr_row(view, n, columns[c], rows.attrs[c]);
  }
  // A document with no match yields no rows at all rather than an empty part.
  if (rows.row_count == 0) return std::nullopt;
  return rows;
}

Result<std::vector<ScanTableSweepRow>> sweep_scan_table(const archive::ArchiveRef& archive,
                                                        const css::SelectorList& selector, bool text,
                                                        std::span<const AttrColumn> attrs,
                                                        const SweepOptions& options) {
  auto query = [&](const archive::ArchiveDocument& doc) -> Result<std::optional<ScanTableDocRows>> {
    // The framed view decodes a frame only when a text row reaches it.
    std::optional<ScanTableDocRows> rows =
        collect_scan_table_rows(archive::document_dom_view_framed(doc), selector, text, attrs);
    if (rows) {
      rows->doc_index = doc.index();
      // Checked here, while the bytes are fresh, on as many threads as the sweep has.
      rows->checked = check_doc_rows(*rows);
    }
    return rows;
  };
  return run_sweep<ScanTableDocRows>(archive, /*keep_keys=*/true, query, options);
}

void release_scan_table_rows(std::vector<ScanTableSweepRow>& rows, unsigned processors) {
  run_claimed_work(rows.size(), sweep_worker_count(rows.size(), processors),
                   [&rows](size_t i) { rows[i] = ScanTableSweepRow(); });
  rows.clear();
}

std::vector<ScanTableDoc> scan_table_docs(const std::vector<ScanTableSweepRow>& rows) {
  std::vector<ScanTableDoc> docs;
  docs.reserve(rows.size());
  // The docs point into `rows`, which must not be changed or released while they are in use.
  for (const ScanTableSweepRow& row : rows) docs.push_back({row.key, &row.payload});
  return docs;
}

}  // namespace sorvane::sweep
