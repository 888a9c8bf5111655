// The whole-archive selector queries: each runs one per-document query on
// the sweep engine and answers in archive order. A document answers exactly
// as it would parsed or opened alone, since the per-document queries are the
// select collectors themselves, over the archived document's view (its text
// frames decoded only as far as the query reads text).
//
// Every call may fail with the error of a document that does not open
// (Validate), with a corrupt-data error (kCorrupt) for a key, text or value
// that is not valid UTF-8 (it never leaves a sweep), or with an internal
// error when a worker died (a damaged text frame, say).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_document.h"
#include "archive/mapped_archive.h"
#include "common/result.h"
#include "css/model.h"
#include "sweep/packed_strings.h"
#include "sweep/sweep_engine.h"
#include "sweep/table_inputs.h"

namespace sorvane::sweep {

// A document's texts (all present) or attribute values (missing where a
// match lacks the attribute), packed per document.
using KeyedTexts = SweepEntry<PackedStrings>;
using KeyedValues = SweepEntry<PackedStrings>;

// ---- one opened document (what each worker runs) ----

// Whether the select iteration from node 0 offers a first match.
bool document_has_match(const archive::ArchiveDocument& doc, const css::SelectorList& selector);
// count_matches from node 0, with the attribute name or none.
uint64_t document_match_count(const archive::ArchiveDocument& doc, const css::SelectorList& selector,
                              std::optional<std::string_view> attr);
// The element text of each match, each checked as UTF-8.
Result<PackedStrings> document_match_texts(const archive::ArchiveDocument& doc, const css::SelectorList& selector,
                                           KeyQuoter quote_key);
// The attribute of each match as collect_select_attr gives it, each present
// value checked as UTF-8. Values other than "class" are views into the
// archive's map: the result must not outlive the archive.
Result<PackedStrings> document_match_attrs(const archive::ArchiveDocument& doc, const css::SelectorList& selector,
                                           std::string_view name, bool skip_missing, KeyQuoter quote_key);

// ---- whole archive ----

// The keys of the documents with at least one match.
Result<std::vector<std::string>> sweep_matching(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                                const SweepOptions& options = {});
// (key, texts) per document with at least one match.
Result<std::vector<KeyedTexts>> sweep_scan_text(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                                const SweepOptions& options = {});
// (key, values) per document whose list is not empty: with `skip_missing`
// a document whose matches all lack the attribute is absent. The values
// borrow from the archive's map, as document_match_attrs says.
Result<std::vector<KeyedValues>> sweep_scan_attr(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                                 std::string_view name, bool skip_missing,
                                                 const SweepOptions& options = {});
// The per-document counts, summed.
Result<uint64_t> sweep_scan_count(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                  std::optional<std::string_view> attr, const SweepOptions& options = {});

}  // namespace sorvane::sweep
