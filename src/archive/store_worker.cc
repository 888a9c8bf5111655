#include "archive/store_worker.h"

#include <system_error>
#include <utility>

namespace sorvane::archive {

StoredDocument DocumentStorer::store(PreparedDocument doc) {
  if (!compressor_) compressor_.emplace(new_frame_compressor());
  if (!compressor_->ok()) return StoredDocument(std::move(doc.key), compressor_->status());
  Result<StoredDocumentView> stored = store_document(doc, **compressor_, scratch_);
  if (!stored.ok()) return StoredDocument(std::move(doc.key), std::move(stored).take_error());
  return StoredDocument(*stored);
}

StoreWorker::StoreWorker(size_t max_waiting_bytes) : max_waiting_bytes_(max_waiting_bytes) {
  try {
    thread_ = std::thread([this] { run(); });
    threaded_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: submit stores on the calling thread.
  }
}

StoreWorker::~StoreWorker() {
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StoreWorker::rethrow_failure(std::unique_lock<std::mutex>& lock) {
  if (!failure_) return;
  std::exception_ptr failure = std::exchange(failure_, nullptr);
  lock.unlock();
  std::rethrow_exception(failure);
}

void StoreWorker::submit(std::string key, dom::DomDocument doc, StoredDocument& slot) {
  if (!threaded_) {
    slot = storer_.store(prepare_document(std::move(key), std::move(doc)));
    return;
  }
  const size_t weight = doc.text.size() + doc.nodes.bytes().size();
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return failure_ || waiting_.empty() || waiting_bytes_ + weight <= max_waiting_bytes_; });
  rethrow_failure(lock);
  waiting_.push_back(Job{std::move(key), std::move(doc), &slot, weight});
  waiting_bytes_ += weight;
  lock.unlock();
  changed_.notify_all();
}

void StoreWorker::drain() {
  if (!threaded_) return;
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return failure_ || (waiting_.empty() && !storing_); });
  rethrow_failure(lock);
}

void StoreWorker::run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    storing_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      *job.slot = storer_.store(prepare_document(std::move(job.key), std::move(job.doc)));
    } catch (...) {
      failure = std::current_exception();
    }
    // The document's memory goes before the lock is taken again.
    const size_t weight = job.weight;
    job = Job{};
    lock.lock();
    storing_ = false;
    waiting_bytes_ -= weight;
    if (failure && !failure_) failure_ = failure;
    changed_.notify_all();
  }
}

}  // namespace sorvane::archive
