// When a flat-table scan closes a record batch before the next document.
// Sizes are plain numbers here, so the rule can be tried at any size without
// building columns of that size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane::sweep {

// Bytes of each utf8 column, either held by the current batch or added by
// one document. Columns of other types count 0 (in `metas`, so that its
// positions match the metadata columns).
struct ColumnBytes {
  uint64_t key = 0;
  uint64_t text = 0;  // 0 when there is no text column
  std::vector<uint64_t> attrs;
  std::vector<uint64_t> metas;

  ColumnBytes(size_t attr_count, size_t meta_count) : attrs(attr_count, 0), metas(meta_count, 0) {}
  void clear();
  // Adds `doc`'s bytes, saturating.
  void add(const ColumnBytes& doc);
};

// a + b, or UINT64_MAX when that overflows.
inline uint64_t add_saturated(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
inline uint64_t mul_saturated(uint64_t a, uint64_t b) {
  return (a != 0 && b > UINT64_MAX / a) ? UINT64_MAX : a * b;
}

// True when a batch that holds rows must be closed before `doc` is added:
// - the key, text or an attribute column would hold more than `budget` bytes;
// - a utf8 metadata column already holds more than `budget` bytes (its own
//   values of this document are not counted here, so such a column may pass
//   the budget by one document's values);
// - any utf8 column, metadata included and counting this document's values,
//   would pass `offset_limit`. With a budget above the limit this keeps
//   batches of several documents from failing: only a document whose values
//   alone pass the limit still fails.
bool closes_batch_before(const ColumnBytes& batch, const ColumnBytes& doc, uint64_t budget,
                         uint64_t offset_limit);

}  // namespace sorvane::sweep
