// The tokenizer's state machine, shared by the states_*.cc files. Each state
// is a member function named after the HTML standard's state; it runs from
// p_ as far as it can without leaving the state (bulk-scanning runs of
// ordinary characters) and returns the next state. "Reconsume" means
// returning without advancing p_.
//
// On the common path through a tag a state calls the state it goes to next
// instead of returning it: the dispatcher would call that state at once
// anyway, and each round through it costs an indirect jump. These calls only
// lead forward (data, tag open, tag name, attribute name, value, after the
// value, self-closing), never back to a state already on the stack, so the
// stack stays a few frames deep whatever the input.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"
#include "dom/tokenizer/token_sink.h"

namespace sorvane::dom::html {

enum class State : uint8_t {
  kData,
  kRcdata,
  kRawtext,
  kScriptData,
  kTagOpen,
  kEndTagOpen,
  kTagName,
  kRcdataLessThanSign,
  kRcdataEndTagOpen,
  kRcdataEndTagName,
  kRawtextLessThanSign,
  kRawtextEndTagOpen,
  kRawtextEndTagName,
  kScriptDataLessThanSign,
  kScriptDataEndTagOpen,
  kScriptDataEndTagName,
  kScriptDataEscapeStart,
  kScriptDataEscapeStartDash,
  kScriptDataEscaped,
  kScriptDataEscapedDash,
  kScriptDataEscapedDashDash,
  kScriptDataEscapedLessThanSign,
  kScriptDataEscapedEndTagOpen,
  kScriptDataEscapedEndTagName,
  kScriptDataDoubleEscapeStart,
  kScriptDataDoubleEscaped,
  kScriptDataDoubleEscapedDash,
  kScriptDataDoubleEscapedDashDash,
  kScriptDataDoubleEscapedLessThanSign,
  kScriptDataDoubleEscapeEnd,
  kBeforeAttributeName,
  kAttributeName,
  kAfterAttributeName,
  kBeforeAttributeValue,
  kAttributeValueDoubleQuoted,
  kAttributeValueSingleQuoted,
  kAttributeValueUnquoted,
  kAfterAttributeValueQuoted,
  kSelfClosingStartTag,
  kBogusComment,
  kMarkupDeclarationOpen,
  kCommentStart,
  kCommentStartDash,
  kComment,
  kCommentLessThanSign,
  kCommentLessThanSignBang,
  kCommentLessThanSignBangDash,
  kCommentLessThanSignBangDashDash,
  kCommentEndDash,
  kCommentEnd,
  kCommentEndBang,
  kDoctype,
  kBeforeDoctypeName,
  kDoctypeName,
  kAfterDoctypeName,
  kAfterDoctypePublicKeyword,
  kBeforeDoctypePublicIdentifier,
  kDoctypePublicIdentifierDoubleQuoted,
  kDoctypePublicIdentifierSingleQuoted,
  kAfterDoctypePublicIdentifier,
  kBetweenDoctypePublicAndSystemIdentifiers,
  kAfterDoctypeSystemKeyword,
  kBeforeDoctypeSystemIdentifier,
  kDoctypeSystemIdentifierDoubleQuoted,
  kDoctypeSystemIdentifierSingleQuoted,
  kAfterDoctypeSystemIdentifier,
  kBogusDoctype,
  kCdataSection,
  kCdataSectionBracket,
  kCdataSectionEnd,
  kEnd,  // the input is used up and every due event was reported
};

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The tokenizer's whitespace. CR is gone before tokenizing starts.
inline bool is_tag_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }

// Whether the input at p starts with `upper` (upper-case ASCII) in any letter
// case: the "DOCTYPE", "PUBLIC" and "SYSTEM" keywords.
inline bool starts_with_keyword(const char* p, const char* end, std::string_view upper) {
  if (static_cast<size_t>(end - p) < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (to_ascii_upper(p[i]) != upper[i]) return false;
  }
  return true;
}

inline void append_lowercased(std::string& out, const char* b, const char* e) {
  const size_t old = out.size();
  out.resize(old + static_cast<size_t>(e - b));
  char* w = out.data() + old;
  for (; b != e; ++b) *w++ = to_ascii_lower(*b);
}

// A string made of input bytes and, rarely, of replaced ones (decoded
// references, U+FFFD). While everything appended is one contiguous span of
// the input it stays a view of it; the first piece that is not turns it into
// an owned copy. The buffer keeps its capacity across clear().
class PieceBuilder {
 public:
  void clear() {
    begin_ = nullptr;
    size_ = 0;
    owned_ = false;
  }
  bool empty() const { return owned_ ? buf_.empty() : size_ == 0; }
  std::string_view view() const { return owned_ ? std::string_view(buf_) : std::string_view(begin_, size_); }

  // Appends the input bytes [b, e).
  void append_input(const char* b, const char* e) {
    if (b == e) return;
    if (!owned_) {
      if (size_ == 0) {
        begin_ = b;
        size_ = static_cast<size_t>(e - b);
        return;
      }
      if (begin_ + size_ == b) {
        size_ += static_cast<size_t>(e - b);
        return;
      }
      own();
    }
    buf_.append(b, static_cast<size_t>(e - b));
  }
  // Appends the input bytes [b, e) lower-cased (ASCII only). Without upper
  // case among them this is append_input, so a name as written stays a view.
  void append_input_lowercased(const char* b, const char* e, bool has_upper) {
    if (!has_upper) {
      append_input(b, e);
      return;
    }
    if (!owned_) own();
    append_lowercased(buf_, b, e);
  }
  // Appends bytes that are not where the input is at this point.
  void append(std::string_view s) {
    if (!owned_) own();
    buf_.append(s);
  }

 private:
  void own() {
    buf_.assign(begin_, size_);
    owned_ = true;
  }

  const char* begin_ = nullptr;
  size_t size_ = 0;
  bool owned_ = false;
  std::string buf_;
};

// The script data escaped and double escaped states differ only in where they
// go next and in whether a '<' is text (it is while double-escaped).
struct ScriptEscapeStates {
  State text;
  State dash;
  State dash_dash;
  State less_than_sign;
  bool less_than_sign_is_text;
};

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenSink& sink)
      : p_(input.data()), end_(input.data() + input.size()), sink_(sink), report_errors_(sink.wants_parse_errors()) {}

  void run();

 private:
  struct Attribute {
    PieceBuilder name;
    PieceBuilder value;
  };

  State dispatch(State s);

  // states_data.cc
  State data_state();
  State tag_open_state();
  State end_tag_open_state();
  State markup_declaration_open_state();
  State cdata_section_state();
  State cdata_section_bracket_state();
  State cdata_section_end_state();
  // The character reference states, entered at the '&' at `amp` from a state
  // that decodes references. Appends the result (or the bytes as written) to
  // `out` and returns where the return state goes on.
  const char* character_reference(const char* amp, bool in_attribute, PieceBuilder& out);

  // states_rawtext.cc: RCDATA and RAWTEXT.
  State rcdata_state();
  State rawtext_state();
  State rcdata_less_than_sign_state();
  State rawtext_less_than_sign_state();
  State text_end_tag_open_state(State name_state, State fallback);
  // The RCDATA, RAWTEXT, script data and script data escaped end tag name
  // states, which differ only in the state they fall back to.
  State text_end_tag_name_state(State fallback);
  // RAWTEXT and script data: text up to a '<', which goes to `less_than_sign`.
  State text_up_to_less_than_sign(State less_than_sign);
  // The RCDATA and RAWTEXT less-than sign states.
  State text_less_than_sign(State end_tag_open, State text);

  // states_script.cc
  State script_data_state();
  State script_data_less_than_sign_state();
  State script_data_escape_start_state();
  State script_data_escape_start_dash_state();
  State script_data_escaped_state();
  State script_data_escaped_dash_state();
  State script_data_escaped_dash_dash_state();
  State script_data_escaped_less_than_sign_state();
  State script_data_double_escape_start_state();
  State script_data_double_escaped_state();
  State script_data_double_escaped_dash_state();
  State script_data_double_escaped_dash_dash_state();
  State script_data_double_escaped_less_than_sign_state();
  State script_data_double_escape_end_state();
  // The script data escaped and double escaped states, their dash and dash
  // dash states, as one routine each.
  State script_escape_text(const ScriptEscapeStates& s);
  State script_escape_dash(const ScriptEscapeStates& s);
  State script_escape_dash_dash(const ScriptEscapeStates& s);
  // The double escape start and end states: the letters after "<" or "</"
  // decide, when a tag would end there, whether they name a script.
  State script_double_escape_boundary(State if_script, State otherwise);

  // states_tag.cc
  State tag_name_state();
  State before_attribute_name_state();
  State attribute_name_state();
  State after_attribute_name_state();
  State before_attribute_value_state();
  State attribute_value_quoted_state(bool double_quoted);
  State attribute_value_unquoted_state();
  State after_attribute_value_quoted_state();
  State self_closing_start_tag_state();

  // states_comment.cc
  State bogus_comment_state();
  // The eof-in-comment parse error: the comment so far is emitted.
  State eof_in_comment();
  State comment_start_state();
  State comment_start_dash_state();
  State comment_state();
  State comment_less_than_sign_state();
  State comment_less_than_sign_bang_state();
  State comment_less_than_sign_bang_dash_state();
  State comment_less_than_sign_bang_dash_dash_state();
  State comment_end_dash_state();
  State comment_end_state();
  State comment_end_bang_state();

  // states_doctype.cc
  State doctype_state();
  // The eof-in-doctype parse error: the doctype is emitted.
  State eof_in_doctype();
  State before_doctype_name_state();
  State doctype_name_state();
  State after_doctype_name_state();
  State after_doctype_keyword_state(bool is_public);
  State before_doctype_identifier_state(bool is_public);
  State doctype_identifier_quoted_state(bool is_public, char quote);
  State after_doctype_public_identifier_state();
  State between_doctype_public_and_system_identifiers_state();
  State after_doctype_system_identifier_state();
  State bogus_doctype_state();

  // tokenizer.cc: tokens and events.
  void error(ParseError e) {
    if (report_errors_) sink_.parse_error(e);
  }
  void begin_tag(bool is_end);
  void begin_attribute() {
    if (attr_count_ == attrs_.size()) attrs_.emplace_back();
    Attribute& a = attrs_[attr_count_++];
    a.name.clear();
    a.value.clear();
  }
  Attribute& current_attribute() { return attrs_[attr_count_ - 1]; }
  // Reports the finished tag and returns the state that follows it.
  State emit_tag();
  State emit_comment();
  State emit_doctype();
  void flush_text();
  // Appends `count` input bytes starting `back` bytes before p_. Where the
  // standard appends fixed characters ("-", "--!", "</") they are the ones
  // just consumed, and taking them from the input keeps the text a view.
  void append_before(PieceBuilder& out, size_t back, size_t count) {
    assert(p_ - back >= begin_input_);
    out.append_input(p_ - back, p_ - back + count);
  }
  bool is_appropriate_end_tag() const { return tag_name_.view() == last_start_tag_; }
  // The duplicate-attribute parse error, once per repeated name.
  void report_duplicate_attributes();

  const char* p_;
  const char* const end_;
  const char* const begin_input_ = p_;
  TokenSink& sink_;
  const bool report_errors_;

  PieceBuilder text_;
  PieceBuilder comment_;

  bool is_end_tag_ = false;
  bool self_closing_ = false;
  PieceBuilder tag_name_;
  std::vector<Attribute> attrs_;
  size_t attr_count_ = 0;
  std::vector<TagAttribute> tag_attributes_;  // views of attrs_ for the tag's event
  // Kept only for the start tags that switch to a text state: the end tag
  // test is made only in those states, where no other start tag can follow.
  std::string last_start_tag_;
  std::string temp_buffer_;  // script data double escape start/end
  // Open svg and math elements, counted from the tokens alone: the switch to
  // RCDATA/RAWTEXT/script data happens only at 0, CDATA sections only above.
  size_t foreign_depth_ = 0;
};

}  // namespace sorvane::dom::html
