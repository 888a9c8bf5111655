// Filter: include and exclude rules over the documents of an archive. Each
// side is a conjunction of selector groups (one CSS text each; a comma inside
// a text means "or") and, when it has keys, membership of the document's key
// in its key set. A document passes when the include side is empty or holds
// and the exclude side is empty or does not hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/mapped_archive.h"
#include "common/result.h"
#include "css/owned.h"
#include "dom/dom_view.h"

namespace sorvane::archive {

struct FilterSide {
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

  std::vector<css::OwnedSelector> groups;
  KeySet keys;

  bool empty() const { return groups.empty() && keys.empty(); }
  bool has_key(std::string_view key) const { return keys.find(key) != keys.end(); }
};

// Immutable once compiled: every test binds its own copy of a group, so one
// Filter serves any number of scans at once.
struct Filter {
  FilterSide include;
  FilterSide exclude;
};

// The CSS texts of each side are compiled in order, the include side first;
// the first text that does not parse ends the compilation with kInvalid
// "Failed to parse css selector '{}' : {}" (the text as given, then the
// selector error's display). Duplicate keys collapse.
Result<Filter> compile_filter(std::vector<std::string> include_css, std::vector<std::string> include_keys,
                              std::vector<std::string> exclude_css, std::vector<std::string> exclude_keys);

// What the key alone decides for a document.
enum class KeyDecision : uint8_t { kDrop = 0, kKeep = 1, kNeedsBody = 2 };
KeyDecision filter_key_precheck(const Filter& filter, std::string_view key);

// Whether the side holds for the document seen through `view` (which must be
// able to read text when a group tests it): every group has a match after
// node 0, and the key is in the key set when there is one.
bool filter_side_matches(const FilterSide& side, std::string_view key, const dom::DomView& view);

// Whether a document whose body has been opened passes: both non-empty sides
// are always evaluated.
bool filter_passes_document(const Filter& filter, std::string_view key, const dom::DomView& view);

// The keys of the documents that pass, in archive order, borrowed from the
// doc table. Documents the key decides are never opened. A damaged string
// block or record of a document whose body is needed, or a damaged frame,
// ends the call with an InvariantError ("corrupt bundle string block: ...",
// "corrupt document blob: ...", "corrupt string frame...").
std::vector<std::string_view> scan_matching_keys(const MappedArchive& archive, const Filter& filter);

}  // namespace sorvane::archive
