/*
 * Runs the whole-archive selector queries. Each sweep function wraps a per-document collector in a
 * lambda that run_sweep calls on its worker threads, and turns an empty result into "nothing", so
 * only documents with something to report keep a row. Every collector selects from node 0 over a
 * framed view built for that call. The text and attribute collectors stop at the first value that
 * is not UTF-8, with a corrupt-data error under the document's key. The count sweep keeps no keys
 * and sums the kept counts once run_sweep has merged them.
 */
#include "sweep/sweep_queries.h"

#include <utility>
#include <variant>

#include "common/ascii.h"
#include "css/select.h"
#include "dom/element_attrs.h"
#include "dom/element_text.h"
#include "sweep/stored_value_repeats.h"
#include "unicode/utf8.h"

namespace sorvane::sweep {
namespace {

// The framed view reads no frame until a query reads text, so one view
// serves queries with and without text.
dom::DomView query_view(const archive::ArchiveDocument& doc) { return archive::document_dom_view_framed(doc); }

// The message names the failing document by its own key, quoted the way the caller's quoter shows
// keys.
Status invalid_value(const archive::ArchiveDocument& doc, KeyQuoter quote_key, std::string_view what) {
  return invalid_utf8_error(quote_key, archive::document_key(doc), what);
}

// Maps an empty list to no row, because run_sweep drops every document whose query returns
// nothing. With skip_missing, a document whose matches all lack the attribute ends up absent as
// well.
template <class Payload>
std::optional<Payload> kept_if_not_empty(Payload payload) {
  if (payload.empty()) return std::nullopt;
  return payload;
}

}  // namespace

bool document_has_match(const archive::ArchiveDocument& doc, const css::SelectorList& selector) {
  return css::select_first(selector, query_view(doc), 0) != dom::kNoNode;
}

uint64_t document_match_count(const archive::ArchiveDocument& doc, const css::SelectorList& selector,
                              std::optional<std::string_view> attr) {
  return css::count_matches(selector, query_view(doc), 0, attr);
}

Result<PackedStrings> document_match_texts(const archive::ArchiveDocument& doc, const css::SelectorList& selector,
                                           KeyQuoter quote_key) {
  // Each text is written straight into the packed buffer and then checked as its last entry. The
  // first failing text ends the document with an error, and the texts packed so far go with it.
  css::SelectIter it(selector, query_view(doc), 0);
  PackedStrings texts;
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) {
    texts.push_written([&](std::string& out) { dom::write_element_text(it.view(), n, out); });
    if (!unicode::is_valid_utf8(texts.view(texts.size() - 1))) return invalid_value(doc, quote_key, "text");
  }
  return texts;
}

Result<PackedStrings> document_match_attrs(const archive::ArchiveDocument& doc, const css::SelectorList& selector,
                                           std::string_view name, bool skip_missing, KeyQuoter quote_key) {
  css::SelectIter it(selector, query_view(doc), 0);
  // The class names come joined, so only "class" needs a string of its
  // own; any other value is kept as a view into the archive's map.
  const bool is_class = equals_ascii_folded(name, "class");
  const dom::AttrName attr = dom::AttrName::from_name(name);
  PackedStrings values;
  // Links and other values often recur in a page (navigation, a link on an
  // image and on its caption): a recurring one is kept as a repeat, so it is
  // checked once and the Python result makes one str of it.
  StoredValueRepeats repeats;
  for (dom::NodeId n = it.next(); n != dom::kNoNode; n = it.next()) {
    // The joined class names are an owned string that `value` views, so `classes` must stay alive
    // until that value has been pushed.
    std::optional<std::string> classes;
    std::optional<std::string_view> value;
    if (is_class) {
      classes = dom::element_get_attr(it.view(), n, name);
      if (classes) value = *classes;
    } else {
      value = dom::element_attr_value(it.view(), n, attr);
    }
    // Without skip_missing, a missing value still takes a slot, which keeps the list aligned
    // one-to-one with the matches.
    if (!value) {
      if (!skip_missing) values.push_missing();
      continue;
    }
    // Class strings are never looked up: each is a fresh string freed after its push, so a later
    // one could sit at the same address with other contents. For other values, values.size() is
    // the index the new value is about to take. For matches with href a, then none, then a
    // (skip_missing off), the third finds index 0 and pushes a repeat at index 2. A repeat skips
    // the UTF-8 check because the earlier view of those bytes already passed it.
    if (!is_class) {
      if (std::optional<size_t> earlier = repeats.find_or_add(*value, values.size())) {
        values.push_repeat(*earlier);
        continue;
      }
    }
    if (!unicode::is_valid_utf8(*value)) {
      return invalid_value(doc, quote_key, "attribute " + quote_for_message(quote_key, name));
    }
    if (is_class) {
      values.push(*value);
    } else {
      values.push_in_place(*value);
    }
  }
  return values;
}

Result<std::vector<std::string>> sweep_matching(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                                const SweepOptions& options) {
  // Only whether a document matches matters, so the payload carries nothing and the kept key is
  // the whole answer.
  auto query = [&selector](const archive::ArchiveDocument& doc) -> Result<std::optional<std::monostate>> {
    if (!document_has_match(doc, selector)) return std::optional<std::monostate>();
    return std::optional<std::monostate>(std::monostate());
  };
  SV_ASSIGN_OR_RETURN(std::vector<SweepEntry<std::monostate>> rows,
                      run_sweep<std::monostate>(archive, /*keep_keys=*/true, query, options));
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (SweepEntry<std::monostate>& row : rows) keys.push_back(std::move(row.key));
  return keys;
}

Result<std::vector<KeyedTexts>> sweep_scan_text(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                                const SweepOptions& options) {
  using Texts = PackedStrings;
  // Captures options only for its quoter; the lambda runs on several threads at once and reads
  // nothing else it shares.
  auto query = [&selector, &options](const archive::ArchiveDocument& doc) -> Result<std::optional<Texts>> {
    SV_ASSIGN_OR_RETURN(Texts texts, document_match_texts(doc, selector, options.quote_key));
    return kept_if_not_empty(std::move(texts));
  };
  return run_sweep<Texts>(archive, /*keep_keys=*/true, query, options);
}

Result<std::vector<KeyedValues>> sweep_scan_attr(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                                 std::string_view name, bool skip_missing,
                                                 const SweepOptions& options) {
  using Values = PackedStrings;
  auto query = [&](const archive::ArchiveDocument& doc) -> Result<std::optional<Values>> {
    SV_ASSIGN_OR_RETURN(Values values, document_match_attrs(doc, selector, name, skip_missing, options.quote_key));
    return kept_if_not_empty(std::move(values));
  };
  return run_sweep<Values>(archive, /*keep_keys=*/true, query, options);
}

Result<uint64_t> sweep_scan_count(const archive::ArchiveRef& archive, const css::SelectorList& selector,
                                  std::optional<std::string_view> attr, const SweepOptions& options) {
  // A zero count keeps no row, and keys are neither copied nor checked. Counts 3, 0 and 2 give two
  // rows and a total of 5.
  auto query = [&selector, attr](const archive::ArchiveDocument& doc) -> Result<std::optional<uint64_t>> {
    uint64_t count = document_match_count(doc, selector, attr);
    if (count == 0) return std::optional<uint64_t>();
    return std::optional<uint64_t>(count);
  };
  SV_ASSIGN_OR_RETURN(std::vector<SweepEntry<uint64_t>> rows,
                      run_sweep<uint64_t>(archive, /*keep_keys=*/false, query, options));
  uint64_t total = 0;
  for (const SweepEntry<uint64_t>& row : rows) total += row.payload;
  return total;
}

}  // namespace sorvane::sweep
