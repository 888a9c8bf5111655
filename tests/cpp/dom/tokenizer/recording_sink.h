// A TokenSink that writes the events as one compact string, for tests:
//   S:div A:class V:x E0   start tag, attribute name/value, start tag end (E1 self-closing)
//   /div  T:"hi"  C:"c"  D end tag, text, comment, doctype
// Parse errors are kept apart, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dom/tokenizer/token_sink.h"
#include "dom/tokenizer/tokenizer.h"

namespace sorvane::dom::html::testing {

class RecordingSink : public TokenSink {
 public:
  void start_tag_name(std::string_view name) override { add("S:", name); }
  void attribute_name(std::string_view name) override { add("A:", name); }
  void attribute_value(std::string_view value) override { add("V:", value); }
  void start_tag_end(bool self_closing) override { add(self_closing ? "E1" : "E0", ""); }
  void end_tag(std::string_view name) override { add("/", name); }
  void text(std::string_view s) override {
    if (s.empty()) add("EMPTY-TEXT", "");
    add("T:", quoted(s));
  }
  void comment(std::string_view s) override { add("C:", quoted(s)); }
  void doctype() override { add("D", ""); }
  void parse_error(ParseError e) override { errors.push_back(e); }

  std::string events;
  std::vector<ParseError> errors;

 private:
  static std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
  void add(std::string_view kind, std::string_view value) {
    if (!events.empty()) events += ' ';
    events += kind;
    events += value;
  }
};

inline RecordingSink run_tokenizer(std::string_view input) {
  RecordingSink sink;
  tokenize(input, sink);
  return sink;
}

}  // namespace sorvane::dom::html::testing
