// HTML tokenizer: the HTML standard's tokenization rules over a whole UTF-8
// input, with this project's deviations (see README of the folder).
#pragma once

#include <string_view>

#include "dom/tokenizer/token_sink.h"

namespace sorvane::dom::html {

// Tokenizes all of `input` (UTF-8) and reports every event to `sink`, in
// input order. Never fails; malformed markup only produces parse errors.
void tokenize(std::string_view input, TokenSink& sink);

}  // namespace sorvane::dom::html
