// The one entry into HTML parsing.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "dom/document.h"

namespace sorvane::dom {

inline constexpr std::string_view kCapacityPrefix = "document exceeds sorvane per-document capacity: ";

// Parses a whole page. Malformed markup never fails; the only refusal is a
// document over a per-document capacity limit, as a Status of code kCapacity
// whose message is the capacity text. Invalid UTF-8 sequences are read as
// U+FFFD, one per maximal invalid subpart.
Result<DomDocument> parse_document(std::string_view html);

}  // namespace sorvane::dom
