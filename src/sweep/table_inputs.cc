/*
 * Builds the message texts of the sweep and table layers. Keys and names go through the caller's
 * quoter when one is given and between plain double quotes otherwise. A failed UTF-8 check becomes
 * a corrupt-data status.
 */
#include "sweep/table_inputs.h"

namespace sorvane::sweep {

std::string quote_for_message(KeyQuoter quoter, std::string_view text) {
  if (quoter != nullptr) return quoter(text);
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

std::string single_column_overflow_message(KeyQuoter quoter, std::string_view key) {
  return "scan_table: a single column for document " + quote_for_message(quoter, key) +
         " exceeds the 2 GiB utf8 offset limit";
}

Status invalid_utf8_error(KeyQuoter quoter, std::string_view key, std::string_view what) {
  return Status(Code::kCorrupt, "corrupt document data: the " + std::string(what) + " of document " +
                                    quote_for_message(quoter, key) + " is not valid UTF-8");
}

}  // namespace sorvane::sweep
