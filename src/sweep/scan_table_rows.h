// The flat-table scan's side of the sweep: one document's rows, produced in
// one pass over its matches straight into flat buffers with relative ends,
// and the sweep that gathers them in archive order for the batching
// (scan_table_batches.h). Each worker checks its documents' values as UTF-8
// (scan_table_rows_check.h); the batching lets none that fails leave.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "archive/mapped_archive.h"
#include "common/result.h"
#include "css/model.h"
#include "dom/dom_view.h"
#include "sweep/scan_table_batches.h"
#include "sweep/scan_table_columns.h"
#include "sweep/sweep_engine.h"

namespace sorvane::sweep {

using ScanTableSweepRow = SweepEntry<ScanTableDocRows>;

// The rows of one document: per match, in document order, its element text
// when `text`, then per column the class names joined by single spaces
// (valid when there is at least one) or the value of the first attribute of
// that name (valid when present). Nothing when the document has no match.
// `doc_index` is left 0 for the caller to set.
std::optional<ScanTableDocRows> collect_scan_table_rows(const dom::DomView& view, const css::SelectorList& selector,
                                                        bool text, std::span<const AttrColumn> attrs);

// Every document with at least one match, with its key, in archive order;
// each row's doc_index is the document's index and its `checked` is set.
Result<std::vector<ScanTableSweepRow>> sweep_scan_table(const archive::ArchiveRef& archive,
                                                        const css::SelectorList& selector, bool text,
                                                        std::span<const AttrColumn> attrs,
                                                        const SweepOptions& options = {});

// Frees the rows, leaving `rows` empty, on as many threads as a sweep of them
// has (`processors` 0 asks the platform): their many buffers were made on
// the sweep's threads, and freeing them one by one on the calling thread
// would cost it more than building the batches.
void release_scan_table_rows(std::vector<ScanTableSweepRow>& rows, unsigned processors = 0);

// The batching's view of the sweep's rows; borrows from `rows`.
std::vector<ScanTableDoc> scan_table_docs(const std::vector<ScanTableSweepRow>& rows);

}  // namespace sorvane::sweep
