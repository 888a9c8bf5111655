// UTF-8 <-> UTF-16 for the Windows sources (not a public header).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::platform::windows {

// Nothing for bytes that are not UTF-8 or hold a NUL.
std::optional<std::wstring> utf8_to_wide(std::string_view utf8);
// Every code unit kept: an unpaired surrogate is encoded as its own three
// bytes, which are no valid UTF-8, so a later UTF-8 check refuses it.
std::string wide_to_utf8(std::wstring_view wide);

}  // namespace sorvane::platform::windows
