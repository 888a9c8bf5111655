// What the table builders read from outside this layer, passed in as
// functions so the batching needs neither an opened archive nor Python.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archive/meta.h"
#include "common/status.h"

namespace sorvane::sweep {

// The value of metadata field `field_index` for document `doc_index`; nothing
// for a null (meta_cell over the archive's metadata table).
using MetaCellReader = std::function<std::optional<archive::MetaValue>(uint64_t field_index, uint64_t doc_index)>;

// The quoted form of a text, as messages show keys and names. The Python
// layer passes its own; without one a text is shown between plain quotes.
using KeyQuoter = std::string (*)(std::string_view);

std::string quote_for_message(KeyQuoter quoter, std::string_view text);

// "scan_table: a single column for document {} exceeds the 2 GiB utf8 offset
// limit", the key quoted; meta_table reports its key overflow with this text too.
std::string single_column_overflow_message(KeyQuoter quoter, std::string_view key);

// A key or value that is not valid UTF-8 never leaves as Arrow utf8: corrupt
// data, "corrupt document data: the {what} of document {key} is not valid UTF-8".
Status invalid_utf8_error(KeyQuoter quoter, std::string_view key, std::string_view what);

}  // namespace sorvane::sweep
