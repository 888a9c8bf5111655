/*
 * Keeps per-column utf8 byte totals for a batch and for one document, summed with saturation so
 * that an overflow reads as passing every bound, and decides from them whether the batch must
 * close.
 */
#include "sweep/batch_closing.h"

namespace sorvane::sweep {

void ColumnBytes::clear() {
  key = 0;
  text = 0;
  for (uint64_t& a : attrs) a = 0;
  for (uint64_t& m : metas) m = 0;
}

// Indexes doc by this object's sizes, so both must have been built with the same attribute and
// metadata counts.
void ColumnBytes::add(const ColumnBytes& doc) {
  key = add_saturated(key, doc.key);
  text = add_saturated(text, doc.text);
  for (size_t i = 0; i < attrs.size(); ++i) attrs[i] = add_saturated(attrs[i], doc.attrs[i]);
  for (size_t i = 0; i < metas.size(); ++i) metas[i] = add_saturated(metas[i], doc.metas[i]);
}

bool closes_batch_before(const ColumnBytes& batch, const ColumnBytes& doc, uint64_t budget,
                         uint64_t offset_limit) {
  // Example: budget 100, batch.text 90 and doc.text 20 give 110 > 100, so the batch closes.
  auto passes = [](uint64_t held, uint64_t added, uint64_t bound) { return add_saturated(held, added) > bound; };
  auto passes_either = [&](uint64_t held, uint64_t added) {
    return passes(held, added, budget) || passes(held, added, offset_limit);
  };
  if (passes_either(batch.text, doc.text)) return true;
  for (size_t i = 0; i < batch.attrs.size(); ++i) {
    if (passes_either(batch.attrs[i], doc.attrs[i])) return true;
  }
  if (passes_either(batch.key, doc.key)) return true;
  for (size_t i = 0; i < batch.metas.size(); ++i) {
    if (batch.metas[i] > budget || passes(batch.metas[i], doc.metas[i], offset_limit)) return true;
  }
  return false;
}

}  // namespace sorvane::sweep
