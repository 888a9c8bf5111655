/*
 * Decides, on one thread in document order, the batch each document joins, its first row there and
 * its first value byte in each utf8 column, and records its metadata values, so that the later
 * fill has no choice or check left. Planner::add checks the document, measures its bytes, closes
 * the open batch when the closing rule says so, checks the offset limits against the batch it will
 * join, then records its places and adds its bytes and null counts to the open batch. finish
 * closes the last non-empty batch; the first failing document stops the whole plan.
 */
#include "sweep/scan_table_batch_plan.h"

#include <algorithm>
#include <string>
#include <utility>

#include "sweep/arrow/error.h"
#include "sweep/meta_column_builder.h"
#include "sweep/scan_table_rows_check.h"
#include "sweep/utf8_column_builder.h"
#include "unicode/utf8.h"

namespace sorvane::sweep {
namespace {

std::string quote(const ScanTableBatchOptions& options, std::string_view text) {
  return quote_for_message(options.quote_key, text);
}

// Whether the rows have the parts and per-row entries that the columns ask for.
bool rows_match_columns(const ScanTableDocRows& rows, const ScanTableBatchOptions& options) {
  // The text part must be present exactly when a text column is asked for, with one attribute part
  // per attribute column.
  if (rows.text.has_value() != options.text || rows.attrs.size() != options.attrs.size()) return false;
  if (rows.text && rows.text->ends.size() != rows.row_count) return false;
  for (const AttrPart& part : rows.attrs) {
    // The fill writes one offset per end and one validity bit per flag, so every per-row vector
    // must hold exactly row_count entries.
    if (part.ends.size() != rows.row_count || part.validity.size() != rows.row_count) return false;
  }
  return true;
}

Status inconsistent_rows(const ScanTableBatchOptions& options, std::string_view key) {
  return Status(Code::kInternal, "scan_table: the rows of document " + quote(options, key) +
                                     " do not match the requested columns");
}

// Every value that leaves as utf8 is checked, so corrupt bytes never reach a
// consumer: the key here, the rows by the sweep worker that made them (or
// here, for rows that come unchecked).
Status check_document(const ScanTableDoc& doc, const ScanTableBatchOptions& options) {
  // A missing rows pointer is reported as inconsistent before anything dereferences it.
  if (doc.rows == nullptr || !rows_match_columns(*doc.rows, options)) return inconsistent_rows(options, doc.key);
  if (!unicode::is_valid_utf8(doc.key)) return invalid_utf8_error(options.quote_key, doc.key, "key");
  const ScanTableDocRows& rows = *doc.rows;
  // A verdict computed by the sweep worker is used as is; otherwise the rows are checked here, on
  // the planning thread.
  const RowsCheck check = rows.checked ? *rows.checked : check_doc_rows(rows);
  switch (check.verdict) {
    case RowBytes::kValid: return Status::ok_status();
    case RowBytes::kInconsistent: return inconsistent_rows(options, doc.key);
    case RowBytes::kInvalidUtf8: break;
  }
  // The column is only spelled out for the message.
  const std::string what = check.column == 0 ? std::string("text")
                                             : "attribute " + quote(options, options.attrs[check.column - 1].name);
  // Column 0 names the text; column c above 0 names options.attrs[c - 1], so column 2 names the
  // second attribute.
  return invalid_utf8_error(options.quote_key, doc.key, what);
}

class Planner {
 public:
  Planner(size_t doc_count, const ScanTableBatchOptions& options)
      : options_(options),
        open_(options.attrs.size(), options.metas.size()),
        doc_bytes_(options.attrs.size(), options.metas.size()) {
    plan_.attr_count = options.attrs.size();
    plan_.meta_count = options.metas.size();
    plan_.doc_batch.resize(doc_count);
    plan_.doc_row.resize(doc_count);
    // Flat, slots() entries per document: with 2 attributes and 1 metadata column there are 5
    // slots, and document 3 starts at entry 15.
    plan_.doc_bytes.resize(doc_count * plan_.slots());
    plan_.doc_metas.resize(doc_count * plan_.meta_count);
  }

  Status add(const ScanTableDoc& doc, size_t d);
  ScanTablePlan finish() &&;

 private:
  void measure(const ScanTableDoc& doc, size_t d);
  Status check_limits(const ScanTableDoc& doc, size_t d) const;
  void close();

  const ScanTableBatchOptions& options_;
  ScanTablePlan plan_;
  // Not yet in plan_.batches; its index will be the count of batches closed so far.
  PlannedBatch open_;      // the batch being filled
  ColumnBytes doc_bytes_;  // of the document being added
};

// The key, text, attribute and utf8 metadata bytes of document d, and its
// metadata values, kept in the plan for the fill.
void Planner::measure(const ScanTableDoc& doc, size_t d) {
  const ScanTableDocRows& rows = *doc.rows;
  // Reused for every document, so the previous document's counts are cleared first.
  doc_bytes_.clear();
  // The key is repeated on every row: 4 rows of a 10-byte key take 40 bytes.
  doc_bytes_.key = mul_saturated(rows.row_count, doc.key.size());
  doc_bytes_.text = rows.text ? rows.text->bytes.size() : 0;
  for (size_t i = 0; i < doc_bytes_.attrs.size(); ++i) doc_bytes_.attrs[i] = rows.attrs[i].values.size();
  std::optional<archive::MetaValue>* values = plan_.doc_metas.data() + d * plan_.meta_count;
  for (size_t j = 0; j < options_.metas.size(); ++j) {
    const MetaColumnSpec& column = options_.metas[j];
    // Without a reader every metadata value of the document is empty, which the column treats as
    // null.
    values[j] = options_.meta_cell ? options_.meta_cell(column.field_index, rows.doc_index) : std::nullopt;
    const auto* text = values[j] ? std::get_if<std::string_view>(&*values[j]) : nullptr;
    const bool utf8_column = meta_column_type(column.kind) == arrow::Type::kUtf8;
    // Only a utf8 column with a string value takes bytes: "en" over 3 rows takes 6.
    doc_bytes_.metas[j] = utf8_column && text != nullptr ? mul_saturated(text->size(), rows.row_count) : 0;
  }
}

// The offset limit of each column within the open batch, in column order.
Status Planner::check_limits(const ScanTableDoc& doc, size_t d) const {
  const uint64_t limit = options_.offset_limit;
  auto single_column = [&] {
    return arrow::compute_error(single_column_overflow_message(options_.quote_key, doc.key));
  };
  // Run after the possible close, so the totals checked are those of the batch the document
  // actually joins.
  if (!offsets_fit(open_.bytes.key, doc_bytes_.key, limit)) return single_column();
  if (options_.text && !offsets_fit(open_.bytes.text, doc_bytes_.text, limit)) return single_column();
  for (size_t i = 0; i < doc_bytes_.attrs.size(); ++i) {
    if (!offsets_fit(open_.bytes.attrs[i], doc_bytes_.attrs[i], limit)) return single_column();
  }
  const std::optional<archive::MetaValue>* values = plan_.metas_of(d);
  for (size_t j = 0; j < options_.metas.size(); ++j) {
    const auto* text = values[j] ? std::get_if<std::string_view>(&*values[j]) : nullptr;
    if (meta_column_type(options_.metas[j].kind) != arrow::Type::kUtf8 || text == nullptr) continue;
    // The value size and row count are passed apart, the repeated total being formed inside
    // meta_repeats_fit.
    if (!meta_repeats_fit(open_.bytes.metas[j], text->size(), doc.rows->row_count, limit)) {
      return arrow::compute_error(kMetaColumnOverflowMessage);
    }
  }
  return Status::ok_status();
}

void Planner::close() {
  // The closed batch is moved into the plan and replaced by an empty one sized for the same
  // columns.
  plan_.batches.push_back(std::exchange(open_, PlannedBatch(options_.attrs.size(), options_.metas.size())));
}

Status Planner::add(const ScanTableDoc& doc, size_t d) {
  SV_TRY(check_document(doc, options_));
  const ScanTableDocRows& rows = *doc.rows;
  measure(doc, d);
  // An empty batch is never closed, so a document that alone passes the budget still lands in a
  // batch of its own.
  if (open_.rows > 0 && closes_batch_before(open_.bytes, doc_bytes_, options_.budget, options_.offset_limit)) {
    close();
  }
  // A failing limit stops the plan here, before the document gets any place.
  SV_TRY(check_limits(doc, d));

  // The open batch's index is the number of batches already closed.
  plan_.doc_batch[d] = plan_.batches.size();
  plan_.doc_row[d] = open_.rows;
  uint64_t* at = plan_.doc_bytes.data() + d * plan_.slots();
  at[ScanTablePlan::kKeySlot] = open_.bytes.key;
  // Recorded even without a text column; it then stays 0 and is never read.
  at[ScanTablePlan::kTextSlot] = open_.bytes.text;
  for (size_t i = 0; i < plan_.attr_count; ++i) {
    at[ScanTablePlan::attr_slot(i)] = open_.bytes.attrs[i];
    const std::vector<uint8_t>& validity = rows.attrs[i].validity;
    // Zero flags are the nulls; a non-zero total makes the fill allocate a validity bitmap for
    // this column.
    open_.attr_nulls[i] += static_cast<uint64_t>(std::count(validity.begin(), validity.end(), uint8_t{0}));
  }
  const std::optional<archive::MetaValue>* values = plan_.metas_of(d);
  for (size_t j = 0; j < plan_.meta_count; ++j) {
    at[plan_.meta_slot(j)] = open_.bytes.metas[j];
    if (!meta_value_fits_column(meta_column_type(options_.metas[j].kind), values[j])) {
      // A value that does not fit the column makes every row of the document null there.
      open_.meta_nulls[j] += rows.row_count;
    }
  }
  open_.rows += rows.row_count;
  // Places are taken before the bytes are added, so each start is the running total: with 120 key
  // bytes open and a 40-byte document key, the document starts at 120 and the batch holds 160.
  open_.bytes.add(doc_bytes_);
  return Status::ok_status();
}

ScanTablePlan Planner::finish() && {
  // An empty open batch is dropped, so a scan without rows yields no batches.
  if (open_.rows > 0) close();
  return std::move(plan_);
}

}  // namespace

Result<ScanTablePlan> plan_scan_table_batches(std::span<const ScanTableDoc> docs,
                                              const ScanTableBatchOptions& options) {
  Planner planner(docs.size(), options);
  // The first document that fails stops the loop and its error becomes the result.
  for (size_t d = 0; d < docs.size(); ++d) SV_TRY(planner.add(docs[d], d));
  return std::move(planner).finish();
}

}  // namespace sorvane::sweep
