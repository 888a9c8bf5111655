#include "dom/tokenizer/tokenizer.h"

#include <cstring>
#include <string>

#include "dom/tokenizer/tokenizer_impl.h"

namespace sorvane::dom::html {

namespace {

// Attributes compared for duplicates per tag; the check is quadratic, and
// past this many a hostile tag would make it dominate. Only the parse error
// depends on it: every attribute is reported either way.
constexpr size_t kDuplicateCheckLimit = 64;

// CR LF and lone CR become LF before anything else looks at the input, so no
// state has to know about CR.
std::string normalize_newlines(std::string_view input, const char* first_cr) {
  std::string out;
  out.reserve(input.size());
  const char* p = input.data();
  const char* end = p + input.size();
  const char* cr = first_cr;
  while (cr != nullptr) {
    out.append(p, cr);
    out.push_back('\n');
    p = cr + 1;
    if (p < end && *p == '\n') ++p;
    cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
  }
  out.append(p, end);
  return out;
}

}  // namespace

void tokenize(std::string_view input, TokenSink& sink) {
  const char* first_cr =
      input.empty() ? nullptr : static_cast<const char*>(std::memchr(input.data(), '\r', input.size()));
  if (first_cr == nullptr) {
    Tokenizer(input, sink).run();
    return;
  }
  const std::string normalized = normalize_newlines(input, first_cr);
  Tokenizer(normalized, sink).run();
}

void Tokenizer::run() {
  State s = State::kData;
  while (s != State::kEnd) s = dispatch(s);
  flush_text();
}

State Tokenizer::dispatch(State s) {
  switch (s) {
    case State::kData: return data_state();
    case State::kRcdata: return rcdata_state();
    case State::kRawtext: return rawtext_state();
    case State::kScriptData: return script_data_state();
    case State::kTagOpen: return tag_open_state();
    case State::kEndTagOpen: return end_tag_open_state();
    case State::kTagName: return tag_name_state();
    case State::kRcdataLessThanSign: return rcdata_less_than_sign_state();
    case State::kRcdataEndTagOpen: return text_end_tag_open_state(State::kRcdataEndTagName, State::kRcdata);
    case State::kRcdataEndTagName: return text_end_tag_name_state(State::kRcdata);
    case State::kRawtextLessThanSign: return rawtext_less_than_sign_state();
    case State::kRawtextEndTagOpen: return text_end_tag_open_state(State::kRawtextEndTagName, State::kRawtext);
    case State::kRawtextEndTagName: return text_end_tag_name_state(State::kRawtext);
    case State::kScriptDataLessThanSign: return script_data_less_than_sign_state();
    case State::kScriptDataEndTagOpen:
      return text_end_tag_open_state(State::kScriptDataEndTagName, State::kScriptData);
    case State::kScriptDataEndTagName: return text_end_tag_name_state(State::kScriptData);
    case State::kScriptDataEscapeStart: return script_data_escape_start_state();
    case State::kScriptDataEscapeStartDash: return script_data_escape_start_dash_state();
    case State::kScriptDataEscaped: return script_data_escaped_state();
    case State::kScriptDataEscapedDash: return script_data_escaped_dash_state();
    case State::kScriptDataEscapedDashDash: return script_data_escaped_dash_dash_state();
    case State::kScriptDataEscapedLessThanSign: return script_data_escaped_less_than_sign_state();
    case State::kScriptDataEscapedEndTagOpen:
      return text_end_tag_open_state(State::kScriptDataEscapedEndTagName, State::kScriptDataEscaped);
    case State::kScriptDataEscapedEndTagName: return text_end_tag_name_state(State::kScriptDataEscaped);
    case State::kScriptDataDoubleEscapeStart: return script_data_double_escape_start_state();
    case State::kScriptDataDoubleEscaped: return script_data_double_escaped_state();
    case State::kScriptDataDoubleEscapedDash: return script_data_double_escaped_dash_state();
    case State::kScriptDataDoubleEscapedDashDash: return script_data_double_escaped_dash_dash_state();
    case State::kScriptDataDoubleEscapedLessThanSign: return script_data_double_escaped_less_than_sign_state();
    case State::kScriptDataDoubleEscapeEnd: return script_data_double_escape_end_state();
    case State::kBeforeAttributeName: return before_attribute_name_state();
    case State::kAttributeName: return attribute_name_state();
    case State::kAfterAttributeName: return after_attribute_name_state();
    case State::kBeforeAttributeValue: return before_attribute_value_state();
    case State::kAttributeValueDoubleQuoted: return attribute_value_quoted_state(true);
    case State::kAttributeValueSingleQuoted: return attribute_value_quoted_state(false);
    case State::kAttributeValueUnquoted: return attribute_value_unquoted_state();
    case State::kAfterAttributeValueQuoted: return after_attribute_value_quoted_state();
    case State::kSelfClosingStartTag: return self_closing_start_tag_state();
    case State::kBogusComment: return bogus_comment_state();
    case State::kMarkupDeclarationOpen: return markup_declaration_open_state();
    case State::kCommentStart: return comment_start_state();
    case State::kCommentStartDash: return comment_start_dash_state();
    case State::kComment: return comment_state();
    case State::kCommentLessThanSign: return comment_less_than_sign_state();
    case State::kCommentLessThanSignBang: return comment_less_than_sign_bang_state();
    case State::kCommentLessThanSignBangDash: return comment_less_than_sign_bang_dash_state();
    case State::kCommentLessThanSignBangDashDash: return comment_less_than_sign_bang_dash_dash_state();
    case State::kCommentEndDash: return comment_end_dash_state();
    case State::kCommentEnd: return comment_end_state();
    case State::kCommentEndBang: return comment_end_bang_state();
    case State::kDoctype: return doctype_state();
    case State::kBeforeDoctypeName: return before_doctype_name_state();
    case State::kDoctypeName: return doctype_name_state();
    case State::kAfterDoctypeName: return after_doctype_name_state();
    case State::kAfterDoctypePublicKeyword: return after_doctype_keyword_state(true);
    case State::kBeforeDoctypePublicIdentifier: return before_doctype_identifier_state(true);
    case State::kDoctypePublicIdentifierDoubleQuoted: return doctype_identifier_quoted_state(true, '"');
    case State::kDoctypePublicIdentifierSingleQuoted: return doctype_identifier_quoted_state(true, '\'');
    case State::kAfterDoctypePublicIdentifier: return after_doctype_public_identifier_state();
    case State::kBetweenDoctypePublicAndSystemIdentifiers:
      return between_doctype_public_and_system_identifiers_state();
    case State::kAfterDoctypeSystemKeyword: return after_doctype_keyword_state(false);
    case State::kBeforeDoctypeSystemIdentifier: return before_doctype_identifier_state(false);
    case State::kDoctypeSystemIdentifierDoubleQuoted: return doctype_identifier_quoted_state(false, '"');
    case State::kDoctypeSystemIdentifierSingleQuoted: return doctype_identifier_quoted_state(false, '\'');
    case State::kAfterDoctypeSystemIdentifier: return after_doctype_system_identifier_state();
    case State::kBogusDoctype: return bogus_doctype_state();
    case State::kCdataSection: return cdata_section_state();
    case State::kCdataSectionBracket: return cdata_section_bracket_state();
    case State::kCdataSectionEnd: return cdata_section_end_state();
    case State::kEnd: return State::kEnd;
  }
  return State::kEnd;  // not reached: every state is listed
}

void Tokenizer::begin_tag(bool is_end) {
  is_end_tag_ = is_end;
  self_closing_ = false;
  tag_name_.clear();
  attr_count_ = 0;
}

void Tokenizer::flush_text() {
  if (!text_.empty()) sink_.text(text_.view());
  text_.clear();
}

State Tokenizer::emit_tag() {
  flush_text();
  const size_t checked = attr_count_ < kDuplicateCheckLimit ? attr_count_ : kDuplicateCheckLimit;
  for (size_t i = 1; i < checked; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (attrs_[i].name == attrs_[j].name) {
        error(ParseError::kDuplicateAttribute);
        break;
      }
    }
  }

  const bool is_foreign_root = tag_name_ == "svg" || tag_name_ == "math";
  if (!is_end_tag_) {
    sink_.start_tag_name(tag_name_);
    for (size_t i = 0; i < attr_count_; ++i) {
      sink_.attribute_name(attrs_[i].name);
      if (!attrs_[i].value.empty()) sink_.attribute_value(attrs_[i].value.view());
    }
    sink_.start_tag_end(self_closing_);
    last_start_tag_ = tag_name_;
    if (is_foreign_root && !self_closing_) ++foreign_depth_;
    if (foreign_depth_ == 0) {
      // Outside svg and math, these elements' contents are not markup.
      if (tag_name_ == "script") return State::kScriptData;
      if (tag_name_ == "style") return State::kRawtext;
      if (tag_name_ == "title" || tag_name_ == "textarea") return State::kRcdata;
    }
    return State::kData;
  }

  for (size_t i = 0; i < attr_count_; ++i) {
    sink_.attribute_name(attrs_[i].name);
    if (!attrs_[i].value.empty()) sink_.attribute_value(attrs_[i].value.view());
  }
  if (attr_count_ != 0) error(ParseError::kEndTagWithAttributes);
  if (self_closing_) error(ParseError::kEndTagWithTrailingSolidus);
  sink_.end_tag(tag_name_);
  if (is_foreign_root && foreign_depth_ != 0) --foreign_depth_;
  return State::kData;
}

State Tokenizer::emit_comment() {
  flush_text();
  sink_.comment(comment_.view());
  comment_.clear();
  return State::kData;
}

State Tokenizer::emit_doctype() {
  flush_text();
  sink_.doctype();
  return State::kData;
}

}  // namespace sorvane::dom::html
