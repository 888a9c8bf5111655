// The one entry into HTML parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "dom/document.h"

namespace sorvane::dom {

inline constexpr std::string_view kCapacityPrefix = "document exceeds sorvane per-document capacity: ";

// Whether the caller vouches for the input's encoding (a Python str always
// has a valid UTF-8 form), so the parse can skip checking it.
enum class InputEncoding : uint8_t { kUnchecked, kValidUtf8 };

// Parses a whole page. Malformed markup never fails; the only refusal is a
// document over a per-document capacity limit, as a Status of code kCapacity
// whose message is the capacity text. Unchecked input with invalid UTF-8
// sequences reads each maximal invalid subpart as U+FFFD.
Result<DomDocument> parse_document(std::string_view html,
                                   InputEncoding encoding = InputEncoding::kUnchecked);

}  // namespace sorvane::dom
