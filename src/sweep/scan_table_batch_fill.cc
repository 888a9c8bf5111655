/*
 * Plans nothing itself: it allocates every column buffer of each planned batch at its final size,
 * copies each document's rows into the rows and value bytes the plan gave it from worker threads,
 * then wraps the buffers into Arrow arrays and record batches on the calling thread. batch_targets
 * sizes the buffers from the plan's per-batch byte and null counts, fill_document writes one
 * document's key, text, attribute and metadata cells, and close_batch stitches the targets in slot
 * order. All targets must exist before the workers start, and close_batch moves the buffers out,
 * so stitching can only follow the parallel fill.
 */
#include "sweep/scan_table_batch_fill.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>

#include "sweep/arrow/shared_bitmap.h"
#include "sweep/claimed_work.h"
#include "sweep/meta_column_builder.h"

namespace sorvane::sweep {
namespace {

using WritablePtr = std::shared_ptr<arrow::WritableBuffer>;

WritablePtr writable(uint64_t size) { return std::make_shared<arrow::WritableBuffer>(static_cast<size_t>(size)); }

// Bitmaps start zeroed: the fill only sets bits.
WritablePtr zeroed(uint64_t size) {
  WritablePtr buffer = writable(size);
  // Skipped for zero-size buffers, so nothing is written through the data pointer of an empty
  // buffer.
  if (size != 0) std::memset(buffer->mutable_data(), 0, static_cast<size_t>(size));
  return buffer;
}

// One column of one batch: its buffers, allocated at their final size.
struct ColumnTarget {
  // utf8_target never sets this field, so key, text and attribute columns rely on this default to
  // reach the utf8 branch of to_array.
  arrow::Type type = arrow::Type::kUtf8;
  WritablePtr values;
  WritablePtr offsets;   // utf8 only
  WritablePtr validity;  // only when the column holds a null in this batch

  uint8_t* values_at() const { return values->mutable_data(); }
  uint8_t* offsets_at() const { return offsets->mutable_data(); }
  // Null when the batch has no nulls in this column; callers test `validity` before writing bits.
  uint8_t* validity_at() const { return validity ? validity->mutable_data() : nullptr; }
};

void store_offset(uint8_t* offsets, uint64_t i, uint64_t value) {
  const auto offset = static_cast<int32_t>(value);  // the plan kept every offset within the limit
  // memcpy into the byte buffer makes no alignment assumption about where offset i falls.
  std::memcpy(offsets + i * sizeof offset, &offset, sizeof offset);
}

ColumnTarget utf8_target(uint64_t bytes, uint64_t rows, uint64_t nulls) {
  ColumnTarget t;
  t.values = writable(bytes);
  // One offset more than rows: for 3 rows, 4 offsets of 4 bytes, 16 bytes.
  t.offsets = writable((rows + 1) * sizeof(int32_t));
  // Each document writes only the offsets after its rows (row + 1 onward), so the leading zero of
  // the first row has to be written here.
  store_offset(t.offsets_at(), 0, 0);
  if (nulls != 0) t.validity = zeroed(arrow::bitmap_bytes(rows));
  return t;
}

ColumnTarget meta_target(arrow::Type type, uint64_t bytes, uint64_t rows, uint64_t nulls) {
  if (type == arrow::Type::kUtf8) return utf8_target(bytes, rows, nulls);
  ColumnTarget t;
  t.type = type;
  // Booleans are a bit-packed values bitmap, zeroed because only true bits are ever set; int64 and
  // float64 both take 8 bytes per row.
  t.values = type == arrow::Type::kBoolean ? zeroed(arrow::bitmap_bytes(rows)) : writable(rows * sizeof(int64_t));
  if (nulls != 0) t.validity = zeroed(arrow::bitmap_bytes(rows));
  return t;
}

// The columns of one planned batch, in slot order (scan_table_batch_plan.h).
std::vector<ColumnTarget> batch_targets(const PlannedBatch& batch, const ScanTablePlan& plan,
                                        const ScanTableBatchOptions& options) {
  // Sized to slots(), so the text slot exists even without a text column; it keeps its default,
  // empty buffers and close_batch skips it.
  std::vector<ColumnTarget> columns(plan.slots());
  // Keys and texts are never null, so they get no validity bitmap.
  columns[ScanTablePlan::kKeySlot] = utf8_target(batch.bytes.key, batch.rows, 0);
  if (options.text) columns[ScanTablePlan::kTextSlot] = utf8_target(batch.bytes.text, batch.rows, 0);
  for (size_t i = 0; i < plan.attr_count; ++i) {
    // A validity bitmap is allocated only when the planner counted at least one null for this
    // attribute in this batch.
    columns[ScanTablePlan::attr_slot(i)] = utf8_target(batch.bytes.attrs[i], batch.rows, batch.attr_nulls[i]);
  }
  for (size_t j = 0; j < plan.meta_count; ++j) {
    columns[plan.meta_slot(j)] =
        meta_target(meta_column_type(options.metas[j].kind), batch.bytes.metas[j], batch.rows, batch.meta_nulls[j]);
  }
  return columns;
}

// ---- one document's rows into its places (runs on the fill threads) ----

void write_repeated(const ColumnTarget& t, uint64_t row, uint64_t base, std::string_view value, uint64_t count) {
  uint8_t* out = t.values_at() + base;
  uint8_t* offsets = t.offsets_at();
  // Writes offsets row + 1 through row + count. Example: row 5, base 100, value "ab", count 3
  // fills bytes 100 to 105 and sets offsets 6, 7, 8 to 102, 104, 106; an empty value leaves every
  // offset at base.
  for (uint64_t k = 1; k <= count; ++k) {
    // The copy is skipped for an empty view, whose data pointer may be null.
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    out += value.size();
    store_offset(offsets, row + k, base + k * value.size());
  }
}

void write_rows(const ColumnTarget& t, uint64_t row, uint64_t base, std::string_view bytes,
                std::span<const uint64_t> ends) {
  if (!bytes.empty()) std::memcpy(t.values_at() + base, bytes.data(), bytes.size());
  uint8_t* offsets = t.offsets_at();
  // The ends are relative to the document's own bytes, so base shifts them. Example: base 40, ends
  // {3, 3, 7} set offsets row + 1 to row + 3 to 43, 43, 47, the second row being empty.
  for (size_t k = 0; k < ends.size(); ++k) store_offset(offsets, row + 1 + k, base + ends[k]);
}

template <class T>
void write_primitive(const ColumnTarget& t, uint64_t row, T value, uint64_t count) {
  // int64 and double cells both sit at row * 8 in the values buffer.
  uint8_t* out = t.values_at() + row * sizeof(T);
  for (uint64_t k = 0; k < count; ++k) std::memcpy(out + k * sizeof(T), &value, sizeof(T));
}

// A value of another kind than the column's, or none, is a null: zeros, or
// an empty string, without a validity bit.
void write_meta(const ColumnTarget& t, uint64_t row, uint64_t base, const std::optional<archive::MetaValue>& value,
                uint64_t count) {
  // The same test decides the planner's null count, so a validity buffer exists here whenever some
  // row of this batch gets an invalid value.
  const bool valid = meta_value_fits_column(t.type, value);
  switch (t.type) {
    case arrow::Type::kInt64:
      write_primitive<int64_t>(t, row, valid ? std::get<int64_t>(*value) : 0, count);
      break;
    case arrow::Type::kFloat64:
      write_primitive<double>(t, row, valid ? std::get<double>(*value) : 0.0, count);
      break;
    case arrow::Type::kBoolean:
      // False and invalid values both leave the zeroed bits as they are.
      if (valid && std::get<bool>(*value)) arrow::set_bit_run_shared(t.values_at(), row, count);
      break;
    case arrow::Type::kUtf8:
      // An invalid cell adds no value bytes, only offsets equal to base.
      write_repeated(t, row, base, valid ? std::get<std::string_view>(*value) : std::string_view(), count);
      break;
  }
  // Without a validity buffer every value in this column of the batch is valid, so no bits are
  // needed.
  if (valid && t.validity) arrow::set_bit_run_shared(t.validity_at(), row, count);
}

void fill_document(const ScanTableDoc& doc, size_t d, const ScanTablePlan& plan,
                   const std::vector<ColumnTarget>& columns) {
  const ScanTableDocRows& rows = *doc.rows;
  const uint64_t r = rows.row_count;
  const uint64_t row = plan.doc_row[d];
  // The document's first value byte in each slot, indexed like the slots of the plan.
  const uint64_t* at = plan.bytes_of(d);
  // The key is written once per row, so it is repeated r times.
  write_repeated(columns[ScanTablePlan::kKeySlot], row, at[ScanTablePlan::kKeySlot], doc.key, r);
  if (rows.text) {
    write_rows(columns[ScanTablePlan::kTextSlot], row, at[ScanTablePlan::kTextSlot], rows.text->bytes,
               rows.text->ends);
  }
  for (size_t i = 0; i < plan.attr_count; ++i) {
    const ColumnTarget& t = columns[ScanTablePlan::attr_slot(i)];
    const AttrPart& part = rows.attrs[i];
    write_rows(t, row, at[ScanTablePlan::attr_slot(i)], part.values, part.ends);
    // When the bitmap is absent the planner found no zero flag in this batch, so every row is
    // valid and nothing needs copying.
    if (t.validity) arrow::set_bits_from_flags_shared(t.validity_at(), row, part.validity);
  }
  // The metadata values were read once by the planner; the fill reuses them rather than reading
  // the cells again.
  const std::optional<archive::MetaValue>* values = plan.metas_of(d);
  for (size_t j = 0; j < plan.meta_count; ++j) {
    write_meta(columns[plan.meta_slot(j)], row, at[plan.meta_slot(j)], values[j], r);
  }
}

// ---- stitching (calling thread) ----

Result<arrow::ArrayPtr> to_array(ColumnTarget& t, uint64_t rows) {
  const auto n = static_cast<int64_t>(rows);
  switch (t.type) {
    case arrow::Type::kUtf8:
      // The buffers are moved out, leaving the target empty, so each target is turned into an
      // array only once.
      return arrow::make_utf8_array(n, std::move(t.offsets), std::move(t.values), std::move(t.validity));
    case arrow::Type::kInt64: return arrow::make_int64_array(n, std::move(t.values), std::move(t.validity));
    case arrow::Type::kFloat64: return arrow::make_float64_array(n, std::move(t.values), std::move(t.validity));
    case arrow::Type::kBoolean: return arrow::make_boolean_array(n, std::move(t.values), std::move(t.validity));
  }
  // Reached only for a type value outside the enumerators handled above, which is then built as
  // utf8.
  return arrow::make_utf8_array(n, std::move(t.offsets), std::move(t.values), std::move(t.validity));
}

Result<arrow::RecordBatch> close_batch(std::vector<ColumnTarget>& targets, const PlannedBatch& batch,
                                       const arrow::SchemaPtr& schema, bool text) {
  std::vector<arrow::ArrayPtr> columns;
  columns.reserve(schema->fields.size());
  for (size_t slot = 0; slot < targets.size(); ++slot) {
    // Without a text column the unused text slot is skipped, so the arrays line up with the
    // schema's fields.
    if (slot == ScanTablePlan::kTextSlot && !text) continue;
    SV_ASSIGN_OR_RETURN(arrow::ArrayPtr column, to_array(targets[slot], batch.rows));
    columns.push_back(std::move(column));
  }
  return arrow::RecordBatch::make(schema, std::move(columns), static_cast<int64_t>(batch.rows));
}

}  // namespace

Result<std::vector<arrow::RecordBatch>> fill_scan_table_batches(std::span<const ScanTableDoc> docs,
                                                                const ScanTablePlan& plan,
                                                                const arrow::SchemaPtr& schema,
                                                                const ScanTableBatchOptions& options,
                                                                unsigned threads) {
  std::vector<std::vector<ColumnTarget>> targets;
  targets.reserve(plan.batches.size());
  // All allocation happens here, before any worker starts, so the workers only write into existing
  // buffers.
  for (const PlannedBatch& batch : plan.batches) targets.push_back(batch_targets(batch, plan, options));

  // With no batches there are no targets, and targets[plan.doc_batch[d]] would be out of range.
  if (!plan.batches.empty()) {
    // Each call writes only into the rows and value bytes the plan gave document d, so different
    // documents can be filled at the same time.
    run_claimed_work(docs.size(), threads,
                     [&](size_t d) {
                       // A document without rows has no place in any batch.
                       if (docs[d].rows->row_count != 0) fill_document(docs[d], d, plan, targets[plan.doc_batch[d]]);
                     });
  }

  std::vector<arrow::RecordBatch> batches;
  batches.reserve(plan.batches.size());
  // The first array or batch that fails to build returns its error, dropping the batches already
  // made.
  for (size_t b = 0; b < plan.batches.size(); ++b) {
    SV_ASSIGN_OR_RETURN(arrow::RecordBatch batch, close_batch(targets[b], plan.batches[b], schema, options.text));
    batches.push_back(std::move(batch));
  }
  return batches;
}

}  // namespace sorvane::sweep
