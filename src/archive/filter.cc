/*
 * Compiles include and exclude rules, decides per document whether its key alone settles the
 * outcome, and scans an archive bundle by bundle. A bundle's string block is opened only when at
 * least one of its documents needs its body, and a BundleScan then shares decoded frames among
 * that bundle's documents. The keys returned point into the archive's doc table.
 */
#include "archive/filter.h"

#include <memory>
#include <optional>
#include <utility>

#include "archive/archived_document.h"
#include "archive/errors.h"
#include "archive/framed_text.h"
#include "common/invariant.h"
#include "css/select.h"

namespace sorvane::archive {
namespace {

// Each CSS text compiles to its own group; the first that fails ends the side with kInvalid naming
// the text and the selector error. Keys go into a set, so duplicates collapse.
Result<FilterSide> compile_filter_side(std::vector<std::string> css_texts, std::vector<std::string> keys) {
  FilterSide side;
  side.groups.reserve(css_texts.size());
  for (const std::string& text : css_texts) {
    Result<css::OwnedSelector> compiled = css::compile_owned_selector(text);
    if (!compiled.ok()) {
      return Status(Code::kInvalid, "Failed to parse css selector '" + text + "' : " +
                                        std::string(compiled.status().message()));
    }
    side.groups.push_back(std::move(compiled).value());
  }
  for (std::string& key : keys) side.keys.insert(std::move(key));
  return side;
}

// The text of a bundle whose documents need their bodies: one decode-once
// cell per frame of the whole bundle, shared by the framed sources of its
// documents, so a frame read by several tests is decoded once per scan.
class BundleScan {
 public:
  // One cell per frame of the whole block, so every document of the bundle indexes the same cells
  // by absolute frame number.
  explicit BundleScan(const BundleStringsView& block, const DecompressionDictionary* dictionary)
      : block_(block), dictionary_(dictionary), cells_(static_cast<size_t>(block.frame_count())) {}

  // The framed text of the bundle's document `d` (its place in the bundle),
  // whose record holds `nodes`. Kept by the scan until it moves on to the
  // next document.
  const FramedDocumentText& document_text(uint64_t d, const dom::NodeStoreView& nodes) {
    // doc_frames gives each document's first and last frame-end index; a document of k frames
    // takes k + 1 ends. For example, with doc_frames {0, 2, 3}, document 0 takes ends 0 to 2 (two
    // frames) and document 1 takes ends 2 to 3 (one frame).
    size_t first = block_.doc_frames[d];
    size_t last = block_.doc_frames[d + 1];
    if (first > last || last >= block_.comp_ends.size()) {
      invariant_failed("bundle frame counts were validated when the block was checked");
    }
    FramedTextParts parts{block_.text,
                          block_.comp_ends.subspan(first, last - first + 1),
                          block_.raw_ends.subspan(first, last - first + 1),
                          dictionary_,
                          &cells_,
                          first,
                          nodes};
    // Replacing the previous document's text invalidates the reference returned for it, while the
    // decoded cells stay for later documents.
    current_.emplace(parts);
    return *current_;
  }

 private:
  BundleStringsView block_;
  const DecompressionDictionary* dictionary_;
  FrameCells cells_;
  std::optional<FramedDocumentText> current_;
};

// The debugging form of an archive error ("Validate(\"...\")").
std::string debug_form(const Status& status) {
  // Statuses that carry no archive error fall back to their plain message.
  std::optional<ArchiveError> e = archive_error_of(status);
  return e ? e->debug() : std::string(status.message());
}

}  // namespace

// The include side is compiled first, so its selector errors are reported before any of the
// exclude side's.
Result<Filter> compile_filter(std::vector<std::string> include_css, std::vector<std::string> include_keys,
                              std::vector<std::string> exclude_css, std::vector<std::string> exclude_keys) {
  Filter filter;
  SV_ASSIGN_OR_RETURN(filter.include, compile_filter_side(std::move(include_css), std::move(include_keys)));
  SV_ASSIGN_OR_RETURN(filter.exclude, compile_filter_side(std::move(exclude_css), std::move(exclude_keys)));
  return filter;
}

// Any selector group on either side forces the body to be read, whatever the keys say. Otherwise
// include keys decide, with exclude keys able to veto; for example, include {a} and exclude {a}
// drop "a". With only exclude keys, listed keys are dropped and every other key is kept.
KeyDecision filter_key_precheck(const Filter& filter, std::string_view key) {
  if (!filter.include.groups.empty() || !filter.exclude.groups.empty()) return KeyDecision::kNeedsBody;
  if (!filter.include.keys.empty()) {
    bool keep = filter.include.has_key(key) && !filter.exclude.has_key(key);
    return keep ? KeyDecision::kKeep : KeyDecision::kDrop;
  }
  if (!filter.exclude.keys.empty()) return filter.exclude.has_key(key) ? KeyDecision::kDrop : KeyDecision::kKeep;
  return KeyDecision::kKeep;
}

// Every group must find a match from node 0 on, so the groups act as an and; the key test applies
// only when the side has keys.
bool filter_side_matches(const FilterSide& side, std::string_view key, const dom::DomView& view) {
  for (const css::OwnedSelector& group : side.groups) {
    if (css::select_first(group.list(), view, 0) == dom::kNoNode) return false;
  }
  return side.keys.empty() || side.has_key(key);
}

bool filter_passes_document(const Filter& filter, std::string_view key, const dom::DomView& view) {
  // Both sides are always evaluated, so a corrupt frame that either side
  // reads is reported whatever the other side decides.
  bool include = filter.include.empty() || filter_side_matches(filter.include, key, view);
  // The exclude side counts only when it has rules, because an empty side would otherwise match
  // everything.
  bool exclude = !filter.exclude.empty() && filter_side_matches(filter.exclude, key, view);
  return include && !exclude;
}

std::vector<std::string_view> scan_matching_keys(const MappedArchive& archive, const Filter& filter) {
  std::vector<std::string_view> kept;
  const DocTableView& docs = archive.doc_entries();
  const BundleTableView& bundles = archive.bundle_entries();
  for (uint64_t b = 0; b < bundles.size(); ++b) {
    BundleEntry bundle = bundles.entry(b);
    bool needs_body = false;
    // This first pass stops at the first document that needs its body, which is enough to decide
    // whether to open the block.
    for (uint64_t d = 0; d < bundle.doc_count && !needs_body; ++d) {
      needs_body = filter_key_precheck(filter, docs.entry(bundle.first_doc + d).key) == KeyDecision::kNeedsBody;
    }
    // Left null for bundles whose documents the keys settle, so their string blocks are never
    // read.
    std::unique_ptr<BundleScan> scan;
    if (needs_body) {
      Result<BundleStringsView> block = archive.bundle_strings_checked(b);
      if (!block.ok()) {
        // A damaged block ends the scan as an invariant failure rather than an error returned to
        // the caller.
        invariant_failed("corrupt bundle string block: " + debug_form(block.status()));
      }
      scan = std::make_unique<BundleScan>(block.value(), archive.dictionary());
    }
    for (uint64_t d = 0; d < bundle.doc_count; ++d) {
      DocEntryRef entry = docs.entry(bundle.first_doc + d);
      // The second pass repeats the key check per document, so within one bundle only documents
      // that need their body are opened.
      switch (filter_key_precheck(filter, entry.key)) {
        case KeyDecision::kDrop:
          break;
        case KeyDecision::kKeep:
          kept.push_back(entry.key);
          break;
        case KeyDecision::kNeedsBody: {
          // The first pass reached the same decision for this bundle, so the scan was built.
          if (!scan) invariant_failed("arena built when a body is needed");
          Result<DocumentRecordView> record = archive.document_blob_checked(entry.record_offset, entry.record_length);
          if (!record.ok()) {
            invariant_failed("corrupt document blob: " + debug_form(record.status()));
          }
          const DocumentRecordView& r = record.value();
          // d is the document's place within the bundle, not its index in the doc table; the
          // returned text is used at once, before the next call to document_text replaces it.
          const FramedDocumentText& text = scan->document_text(d, archived_node_store(r.bytes, r.archived_document()));
          dom::DomView view = dom_view_from_archived(r.bytes, r.archived_document(), dom::StringSource::framed(&text));
          if (filter_passes_document(filter, entry.key, view)) kept.push_back(entry.key);
          break;
        }
      }
    }
  }
  return kept;
}

}  // namespace sorvane::archive
