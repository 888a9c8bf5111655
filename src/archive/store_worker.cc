/*
 * Stores documents on kLanes SerialWorker lanes, handing them out round-robin and taking the
 * results back in the order given. add appends a Slot before submitting, so slots_ holds one entry
 * per document in submission order. Each lane task fills its slot and marks it done under
 * done_mu_. take, take_if_stored and finish each remove the front slot, so a document is returned
 * only after every earlier one.
 */
#include "archive/store_worker.h"

#include <utility>

#include "common/invariant.h"

namespace sorvane::archive {

StoredDocument DocumentStorer::store(PreparedDocument doc) {
  // The compressor is built on the lane's first document and then reused for each later one on
  // that lane.
  if (!compressor_) compressor_.emplace(new_frame_compressor(dictionary_));
  // A compressor that failed to build fails every document on this lane, each one keeping its key.
  if (!compressor_->ok()) return StoredDocument(std::move(doc.key), compressor_->status());
  Result<StoredDocumentView> stored = store_document(doc, **compressor_, scratch_);
  if (!stored.ok()) return StoredDocument(std::move(doc.key), std::move(stored).take_error());
  return StoredDocument(*stored);
}

StoreWorker::StoreWorker(size_t max_waiting_bytes, std::span<const uint8_t> dictionary) {
  // The waiting budget is split by integer division, so up to kLanes - 1 bytes of it go unused.
  for (std::unique_ptr<Lane>& lane : lanes_) lane = std::make_unique<Lane>(max_waiting_bytes / kLanes, dictionary);
}

void StoreWorker::add(std::string key, dom::DomDocument doc) {
  // The weight counts the document's text bytes plus its node bytes.
  const size_t weight = doc.text.size() + doc.nodes.bytes().size();
  // Each slot is held by pointer, so the reference the task captures stays valid while slots_
  // changes.
  slots_.push_back(std::make_unique<Slot>());
  Slot& slot = *slots_.back();
  Lane& lane = *lanes_[next_lane_];
  next_lane_ = (next_lane_ + 1) % kLanes;
  lane.worker.submit(weight, [this, &lane, &slot, key = std::move(key), doc = std::move(doc)]() mutable {
    // Caught here, so that the slot is always marked done and a taker
    // waiting for it wakes.
    try {
      if (void (*hook)() = store_hook_.load()) hook();
      slot.stored = lane.storer.store(prepare_document(std::move(key), std::move(doc)));
    } catch (...) {
      slot.failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(done_mu_);
      // Set under done_mu_ so that take, which checks the flag inside its wait, cannot miss the
      // notify.
      slot.done.store(true, std::memory_order_release);
    }
    done_changed_.notify_all();
  });
}

std::unique_ptr<StoredDocument> StoreWorker::take_front() {
  std::unique_ptr<Slot> slot = std::move(slots_.front());
  slots_.pop_front();
  // A task's exception reaches the caller when its document is taken, not before.
  if (slot->failure) std::rethrow_exception(slot->failure);
  return std::make_unique<StoredDocument>(std::move(slot->stored));
}

std::unique_ptr<StoredDocument> StoreWorker::take_if_stored() {
  // Never blocks: nullptr when nothing is pending or the oldest document is still being stored,
  // even if later ones are done.
  if (slots_.empty() || !slots_.front()->done.load(std::memory_order_acquire)) return nullptr;
  return take_front();
}

std::unique_ptr<StoredDocument> StoreWorker::take() {
  if (slots_.empty()) invariant_failed("a store worker was asked for a document it was not given");
  Slot& front = *slots_.front();
  if (!front.done.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(done_mu_);
    done_changed_.wait(lock, [&] { return front.done.load(std::memory_order_acquire); });
  }
  return take_front();
}

std::vector<std::unique_ptr<StoredDocument>> StoreWorker::finish() {
  std::vector<std::unique_ptr<StoredDocument>> stored;
  stored.reserve(slots_.size());
  while (!slots_.empty()) stored.push_back(take());
  return stored;
}

void StoreWorker::wait_until_idle_for_testing() {
  for (std::unique_ptr<Lane>& lane : lanes_) lane->worker.drain();
}

OwnedStoreWorker make_store_worker(size_t max_waiting_bytes, std::span<const uint8_t> dictionary) {
  return OwnedStoreWorker(new StoreWorker(max_waiting_bytes, dictionary));
}

}  // namespace sorvane::archive
