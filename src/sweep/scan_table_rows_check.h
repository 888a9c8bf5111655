// Every value of a flat-table scan leaves as Arrow utf8, so each row's bytes
// must be UTF-8 on their own. The check runs where the rows are made, on the
// sweep worker, and the batching only reads its verdict.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sweep/scan_table_columns.h"

namespace sorvane::sweep {

// Each row's bytes, from the previous end to its own, as UTF-8; the ends must
// rise to exactly the end of `bytes`. The first fault in row order decides.
RowBytes check_row_bytes(std::string_view bytes, std::span<const uint64_t> ends);

// The text part, then each attribute part, in order: the first that fails.
// The parts must be those the rows claim (row counts are not compared here).
RowsCheck check_doc_rows(const ScanTableDocRows& rows);

}  // namespace sorvane::sweep
