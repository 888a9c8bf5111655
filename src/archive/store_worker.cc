#include "archive/store_worker.h"

#include <utility>

namespace sorvane::archive {

StoredDocument DocumentStorer::store(PreparedDocument doc) {
  if (!compressor_) compressor_.emplace(new_frame_compressor());
  if (!compressor_->ok()) return StoredDocument(std::move(doc.key), compressor_->status());
  Result<StoredDocumentView> stored = store_document(doc, **compressor_, scratch_);
  if (!stored.ok()) return StoredDocument(std::move(doc.key), std::move(stored).take_error());
  return StoredDocument(*stored);
}

void StoreWorker::add(std::string key, dom::DomDocument doc) {
  const size_t weight = doc.text.size() + doc.nodes.bytes().size();
  stored_.push_back(std::make_unique<StoredDocument>());
  StoredDocument& slot = *stored_.back();
  worker_.submit(weight, [this, key = std::move(key), doc = std::move(doc), &slot]() mutable {
    slot = storer_.store(prepare_document(std::move(key), std::move(doc)));
  });
}

std::vector<std::unique_ptr<StoredDocument>> StoreWorker::finish() {
  worker_.drain();
  return std::move(stored_);
}

}  // namespace sorvane::archive
