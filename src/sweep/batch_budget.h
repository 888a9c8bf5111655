// The byte budget of each utf8 column within one record batch of a flat-table
// scan, from the environment variable SORVANE_SCAN_TABLE_BATCH_BYTES. The
// parse is a pure function of the text; reading the variable is a separate
// call, made by the Python layer while it holds the interpreter lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::sweep {

inline constexpr std::string_view kBatchBytesVariable = "SORVANE_SCAN_TABLE_BATCH_BYTES";
inline constexpr uint64_t kDefaultBatchBytes = 1073741824;  // 1 GiB

// The variable's raw value, or nothing when it is not set.
std::optional<std::string> read_batch_bytes_variable();

// Unset, not valid UTF-8, empty after trimming Unicode White_Space at both
// ends, or anything but one optional "+" followed by ASCII digits whose value
// fits 64 bits: the default. 0 is a valid budget.
uint64_t parse_batch_budget(std::optional<std::string_view> value);

// parse_batch_budget(read_batch_bytes_variable()).
uint64_t read_batch_budget();

}  // namespace sorvane::sweep
