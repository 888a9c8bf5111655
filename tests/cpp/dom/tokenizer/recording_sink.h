// A TokenSink that writes the events as one compact string, for tests:
//   S:div A:class V:x E0   start tag: name, attribute names and values, E1 when self-closing
//   A:x /div  T:"hi"  C:"c"  D   end tag (its attributes first), text, comment, doctype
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
  void start_tag(const Tag& tag) override {
    add("S:", tag.name);
    add_attributes(tag);
    add(tag.self_closing ? "E1" : "E0", "");
  }
  // An end tag's attributes come first, as the element they land on is
  // the one current before it.
  void end_tag(const Tag& tag) override {
    add_attributes(tag);
    add("/", tag.name);
  }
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
  // A value is shown only when there is one.
  void add_attributes(const Tag& tag) {
    for (const TagAttribute& a : tag.attributes) {
      add("A:", a.name);
      if (!a.value.empty()) add("V:", a.value);
    }
  }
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
