#include "sweep/scan_table_batches.h"

#include <algorithm>
#include <utility>

#include "sweep/arrow/error.h"
#include "sweep/batch_closing.h"
#include "sweep/meta_column_builder.h"
#include "sweep/utf8_column_builder.h"
#include "unicode/utf8.h"

namespace sorvane::sweep {
namespace {

std::string quote(const ScanTableBatchOptions& options, std::string_view text) {
  return quote_for_message(options.quote_key, text);
}

// Whether the rows have the parts and per-row entries that the columns ask for.
bool rows_match_columns(const ScanTableDocRows& rows, const ScanTableBatchOptions& options) {
  if (rows.text.has_value() != options.text || rows.attrs.size() != options.attrs.size()) return false;
  if (rows.text && rows.text->ends.size() != rows.row_count) return false;
  for (const AttrPart& part : rows.attrs) {
    if (part.ends.size() != rows.row_count || part.validity.size() != rows.row_count) return false;
  }
  return true;
}

enum class RowBytes { kValid, kInconsistent, kInvalidUtf8 };

// Each row's bytes, from the previous end to its own, as UTF-8; the ends must
// rise to exactly the end of `bytes`.
RowBytes check_row_bytes(std::string_view bytes, std::span<const uint64_t> ends) {
  uint64_t start = 0;
  for (uint64_t end : ends) {
    if (end < start || end > bytes.size()) return RowBytes::kInconsistent;
    if (!unicode::is_valid_utf8(bytes.substr(start, end - start))) return RowBytes::kInvalidUtf8;
    start = end;
  }
  return start == bytes.size() ? RowBytes::kValid : RowBytes::kInconsistent;
}

Status inconsistent_rows(const ScanTableBatchOptions& options, std::string_view key) {
  return Status(Code::kInternal, "scan_table: the rows of document " + quote(options, key) +
                                     " do not match the requested columns");
}

Status invalid_utf8(const ScanTableBatchOptions& options, std::string_view key, std::string_view what) {
  return invalid_utf8_error(options.quote_key, key, what);
}

// Every value that leaves as utf8 is checked here, so corrupt bytes never
// reach a consumer.
Status check_document(const ScanTableDoc& doc, const ScanTableBatchOptions& options) {
  if (doc.rows == nullptr || !rows_match_columns(*doc.rows, options)) return inconsistent_rows(options, doc.key);
  if (!unicode::is_valid_utf8(doc.key)) return invalid_utf8(options, doc.key, "key");
  const ScanTableDocRows& rows = *doc.rows;
  // The column's name is only spelled out for the message.
  auto check = [&](std::string_view bytes, std::span<const uint64_t> ends, auto&& what) -> Status {
    switch (check_row_bytes(bytes, ends)) {
      case RowBytes::kValid: return Status::ok_status();
      case RowBytes::kInconsistent: return inconsistent_rows(options, doc.key);
      case RowBytes::kInvalidUtf8: return invalid_utf8(options, doc.key, what());
    }
    return Status::ok_status();
  };
  if (rows.text) SV_TRY(check(rows.text->bytes, rows.text->ends, [] { return std::string("text"); }));
  for (size_t i = 0; i < rows.attrs.size(); ++i) {
    SV_TRY(check(rows.attrs[i].values, rows.attrs[i].ends,
                 [&] { return "attribute " + quote(options, options.attrs[i].name); }));
  }
  return Status::ok_status();
}

// The key, text and attribute bytes of one document; metadata left at 0.
void measure_document(const ScanTableDoc& doc, ColumnBytes& out) {
  const ScanTableDocRows& rows = *doc.rows;
  out.clear();
  out.key = mul_saturated(rows.row_count, doc.key.size());
  out.text = rows.text ? rows.text->bytes.size() : 0;
  for (size_t i = 0; i < out.attrs.size(); ++i) out.attrs[i] = rows.attrs[i].values.size();
}

class ScanTableBatcher {
 public:
  ScanTableBatcher(const arrow::SchemaPtr& schema, const ScanTableBatchOptions& options)
      : schema_(schema),
        options_(options),
        key_(/*with_validity=*/false),
        meta_(init_meta_column_builders(options.metas)),
        meta_values_(options.metas.size()),
        batch_bytes_(options.attrs.size(), options.metas.size()),
        doc_bytes_(options.attrs.size(), options.metas.size()) {
    if (options.text) text_.emplace(/*with_validity=*/false);
    attrs_.reserve(options.attrs.size());
    for (size_t i = 0; i < options.attrs.size(); ++i) attrs_.emplace_back(/*with_validity=*/true);
  }

  Status add_document(std::span<const ScanTableDoc> docs, size_t index);
  // Closes the last batch; the batches built.
  Result<std::vector<arrow::RecordBatch>> finish() &&;

 private:
  void read_meta_values(const ScanTableDocRows& rows);
  void reserve_batch(std::span<const ScanTableDoc> ahead);
  Status close_batch();
  Status single_column_overflow(std::string_view key) const {
    return arrow::compute_error(single_column_overflow_message(options_.quote_key, key));
  }

  const arrow::SchemaPtr& schema_;
  const ScanTableBatchOptions& options_;
  Utf8ColumnBuilder key_;
  std::optional<Utf8ColumnBuilder> text_;
  std::vector<Utf8ColumnBuilder> attrs_;
  std::vector<MetaColumnBuilder> meta_;
  std::vector<std::optional<archive::MetaValue>> meta_values_;  // of the current document
  ColumnBytes batch_bytes_;
  ColumnBytes doc_bytes_;
  uint64_t batch_rows_ = 0;
  bool reserved_ = false;
  std::vector<arrow::RecordBatch> batches_;
};

void ScanTableBatcher::read_meta_values(const ScanTableDocRows& rows) {
  for (size_t j = 0; j < options_.metas.size(); ++j) {
    const MetaColumnSpec& column = options_.metas[j];
    meta_values_[j] = options_.meta_cell ? options_.meta_cell(column.field_index, rows.doc_index) : std::nullopt;
    const std::optional<archive::MetaValue>& value = meta_values_[j];
    const auto* text = value ? std::get_if<std::string_view>(&*value) : nullptr;
    const bool utf8_column = meta_column_type(column.kind) == arrow::Type::kUtf8;
    doc_bytes_.metas[j] = utf8_column && text != nullptr ? mul_saturated(text->size(), rows.row_count) : 0;
  }
}

// Reserves what the batch starting at ahead[0] will take, as far as the rows
// tell before the metadata is read: the documents up to the first that the
// closing rule would move to the next batch. Never more than the offset
// limit per column, so a huge result or a document that is about to fail
// reserves no more than one batch can hold.
void ScanTableBatcher::reserve_batch(std::span<const ScanTableDoc> ahead) {
  ColumnBytes planned(options_.attrs.size(), options_.metas.size());
  ColumnBytes next(options_.attrs.size(), options_.metas.size());
  uint64_t rows = 0;
  for (const ScanTableDoc& doc : ahead) {
    if (doc.rows == nullptr || !rows_match_columns(*doc.rows, options_)) break;
    measure_document(doc, next);
    if (rows > 0 && closes_batch_before(planned, next, options_.budget, options_.offset_limit)) break;
    planned.add(next);
    rows = add_saturated(rows, doc.rows->row_count);
  }
  const uint64_t limit = options_.offset_limit;
  const uint64_t row_slots = std::min(rows, limit);
  key_.reserve(std::min(planned.key, limit), row_slots);
  if (text_) text_->reserve(std::min(planned.text, limit), row_slots);
  for (size_t i = 0; i < attrs_.size(); ++i) attrs_[i].reserve(std::min(planned.attrs[i], limit), row_slots);
  reserved_ = true;
}

Status ScanTableBatcher::add_document(std::span<const ScanTableDoc> docs, size_t index) {
  const ScanTableDoc& doc = docs[index];
  SV_TRY(check_document(doc, options_));
  const ScanTableDocRows& rows = *doc.rows;
  const uint64_t r = rows.row_count;
  const uint64_t limit = options_.offset_limit;
  measure_document(doc, doc_bytes_);
  read_meta_values(rows);

  if (batch_rows_ > 0 && closes_batch_before(batch_bytes_, doc_bytes_, options_.budget, limit)) {
    SV_TRY(close_batch());
  }
  if (!reserved_) reserve_batch(docs.subspan(index));

  if (!key_.fits(doc_bytes_.key, limit)) return single_column_overflow(doc.key);
  key_.append_repeated(doc.key, r);
  if (text_) {
    if (!text_->fits(doc_bytes_.text, limit)) return single_column_overflow(doc.key);
    text_->append_rows(rows.text->bytes, rows.text->ends);
  }
  for (size_t i = 0; i < attrs_.size(); ++i) {
    const AttrPart& part = rows.attrs[i];
    if (!attrs_[i].fits(doc_bytes_.attrs[i], limit)) return single_column_overflow(doc.key);
    attrs_[i].append_rows(part.values, part.ends);
    attrs_[i].append_validity(part.validity);
  }
  for (size_t j = 0; j < meta_.size(); ++j) SV_TRY(append_meta_values(meta_[j], meta_values_[j], r, limit));

  batch_rows_ += r;
  batch_bytes_.add(doc_bytes_);
  return Status::ok_status();
}

Status ScanTableBatcher::close_batch() {
  std::vector<arrow::ArrayPtr> columns;
  columns.reserve(schema_->fields.size());
  SV_ASSIGN_OR_RETURN(arrow::ArrayPtr key, finish_utf8_column(key_));
  columns.push_back(std::move(key));
  if (text_) {
    SV_ASSIGN_OR_RETURN(arrow::ArrayPtr text, finish_utf8_column(*text_));
    columns.push_back(std::move(text));
  }
  for (Utf8ColumnBuilder& attr : attrs_) {
    SV_ASSIGN_OR_RETURN(arrow::ArrayPtr column, finish_utf8_column(attr));
    columns.push_back(std::move(column));
  }
  for (MetaColumnBuilder& meta : meta_) {
    SV_ASSIGN_OR_RETURN(arrow::ArrayPtr column, meta_column_to_array(meta));
    columns.push_back(std::move(column));
  }
  SV_ASSIGN_OR_RETURN(arrow::RecordBatch batch,
                      arrow::RecordBatch::make(schema_, std::move(columns), static_cast<int64_t>(batch_rows_)));
  batches_.push_back(std::move(batch));
  batch_rows_ = 0;
  batch_bytes_.clear();
  reserved_ = false;
  return Status::ok_status();
}

Result<std::vector<arrow::RecordBatch>> ScanTableBatcher::finish() && {
  if (batch_rows_ > 0) SV_TRY(close_batch());
  return std::move(batches_);
}

}  // namespace

Result<std::vector<arrow::RecordBatch>> scan_table_batches(std::span<const ScanTableDoc> docs,
                                                           const arrow::SchemaPtr& schema,
                                                           const ScanTableBatchOptions& options) {
  ScanTableBatcher batcher(schema, options);
  for (size_t i = 0; i < docs.size(); ++i) SV_TRY(batcher.add_document(docs, i));
  return std::move(batcher).finish();
}

}  // namespace sorvane::sweep
