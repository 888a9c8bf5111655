/*
 * Turns a prepared document into the form an archive keeps it in, then owns that form.
 * store_document writes the record and the compressed frames into reusable scratch buffers and
 * returns a view that borrows them. A StoredDocument built from that view copies the bytes into
 * two exact-size allocations, so the scratch can be reused for the next document. view() then
 * lends those copies back out.
 */
#include "archive/stored_document.h"

#include <algorithm>
#include <utility>

#include "archive/archived_document.h"

namespace sorvane::archive {

Result<StoredDocumentView> store_document(PreparedDocument& doc, FrameCompressor& compressor, StoreScratch& scratch) {
  std::vector<dom::TextSpan> spans = document_text_spans(doc.document);
  std::string text = std::move(doc.document.text);
  // A moved-from string is valid but unspecified, so clearing it guarantees the document is left
  // with empty text.
  doc.document.text.clear();
  scratch.raw_ends = plan_frames(spans, static_cast<uint32_t>(text.size()));
  SV_TRY(serialize_document_into(doc, scratch.record));
  SV_TRY(compress_frames_into(compressor, text, scratch.raw_ends, scratch.frames));
  // The view borrows the scratch buffers and doc.key, so it stays valid only until the next store
  // into the same scratch.
  return StoredDocumentView{doc.key,        doc.grapheme_count,       doc.content_hash,
                            scratch.record, scratch.frames.bytes,     scratch.frames.comp_ends,
                            scratch.raw_ends};
}

// Both buffers are left uninitialised and every byte is then written by the copies below. For
// example, a 100-byte record and 40 compressed bytes give a 140-byte buffer with the frames
// starting at offset 100.
StoredDocument::StoredDocument(const StoredDocumentView& stored)
    : key_(stored.key),
      content_hash_(stored.content_hash),
      grapheme_count_(stored.grapheme_count),
      record_size_(stored.record.size()),
      compressed_size_(stored.compressed.size()),
      frame_count_(stored.comp_ends.size()),
      bytes_(std::make_unique_for_overwrite<uint8_t[]>(record_size_ + compressed_size_)),
      ends_(std::make_unique_for_overwrite<uint32_t[]>(2 * frame_count_)) {
  std::copy(stored.record.begin(), stored.record.end(), bytes_.get());
  std::copy(stored.compressed.begin(), stored.compressed.end(), bytes_.get() + record_size_);
  std::copy(stored.comp_ends.begin(), stored.comp_ends.end(), ends_.get());
  // Raw ends fill the second half, which is sized by the count of compressed ends, so both lists
  // need one entry per frame.
  std::copy(stored.raw_ends.begin(), stored.raw_ends.end(), ends_.get() + frame_count_);
}

// All sizes stay zero and both buffers stay null, so view() gives empty spans.
StoredDocument::StoredDocument(std::string key, Status failure)
    : key_(std::move(key)), failure_(std::move(failure)) {}

StoredDocumentView StoredDocument::view() const {
  return StoredDocumentView{key_,
                            grapheme_count_,
                            content_hash_,
                            {bytes_.get(), record_size_},
                            {bytes_.get() + record_size_, compressed_size_},
                            {ends_.get(), frame_count_},
                            {ends_.get() + frame_count_, frame_count_}};
}

}  // namespace sorvane::archive
