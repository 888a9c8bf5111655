/*
 * Entry point and shared event code of the HTML tokenizer. tokenize first rewrites CR line ends
 * when there are any, then runs a Tokenizer whose run loop passes each returned State back into
 * dispatch until kEnd. The state functions build text, tag names, attributes and comments in the
 * Tokenizer's PieceBuilders. emit_tag, emit_comment and emit_doctype first flush pending text, so
 * events reach the sink in input order, and then report the token. emit_tag also picks the state
 * that follows a start tag: script data, RAWTEXT or RCDATA, but only while its own count of open
 * svg and math elements is zero.
 */
#include "dom/tokenizer/tokenizer.h"

#include <cstring>
#include <string>

#include "common/bytes_hash.h"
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
  // The output is never longer than the input, since each CR or CR LF becomes one LF.
  out.reserve(input.size());
  const char* p = input.data();
  const char* end = p + input.size();
  const char* cr = first_cr;
  // Each round copies up to the CR, writes one LF and skips an LF right after it; memchr then
  // finds the next CR. For example, "a\r\nb\rc" becomes "a\nb\nc".
  while (cr != nullptr) {
    out.append(p, cr);
    out.push_back('\n');
    p = cr + 1;
    // The p < end test covers a CR that is the last byte.
    if (p < end && *p == '\n') ++p;
    cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
  }
  out.append(p, end);
  return out;
}

// The start tags that change how the tokenizer goes on.
enum class SpecialTag : uint8_t { kNone, kSvg, kMath, kScript, kStyle, kTitle, kTextarea };

// Fixed-length compares, which compilers inline.
template <size_t N>
bool is_name(std::string_view name, const char (&literal)[N]) {
  // N counts the literal's terminating NUL, hence N - 1.
  return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

SpecialTag special_tag(std::string_view name) {
  // Switching on the length first means at most two memcmp calls per name, and none for most
  // lengths.
  switch (name.size()) {
    case 3: return is_name(name, "svg") ? SpecialTag::kSvg : SpecialTag::kNone;
    case 4: return is_name(name, "math") ? SpecialTag::kMath : SpecialTag::kNone;
    case 5:
      if (is_name(name, "style")) return SpecialTag::kStyle;
      return is_name(name, "title") ? SpecialTag::kTitle : SpecialTag::kNone;
    case 6: return is_name(name, "script") ? SpecialTag::kScript : SpecialTag::kNone;
    case 8: return is_name(name, "textarea") ? SpecialTag::kTextarea : SpecialTag::kNone;
    default: return SpecialTag::kNone;
  }
}

}  // namespace

void tokenize(std::string_view input, TokenSink& sink) {
  // The empty check keeps a possibly null data() away from memchr. Input without CR is then
  // tokenized in place, with no copy.
  const char* first_cr =
      input.empty() ? nullptr : static_cast<const char*>(std::memchr(input.data(), '\r', input.size()));
  if (first_cr == nullptr) {
    Tokenizer(input, sink).run();
    return;
  }
  // The normalized copy outlives run(), and every view given to the sink is valid only during its
  // call, so a local string is enough.
  const std::string normalized = normalize_newlines(input, first_cr);
  Tokenizer(normalized, sink).run();
}

void Tokenizer::run() {
  State s = State::kData;
  while (s != State::kEnd) s = dispatch(s);
  // Text still pending when kEnd is reached is reported here as the final event.
  flush_text();
}

State Tokenizer::dispatch(State s) {
  // Some routines serve several states through arguments: the end tag open and end tag name states
  // take their next state and fallback, and the quoted, public and system variants take flags.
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
  // Only attr_count_ is reset. The entries in attrs_ stay and are reused by begin_attribute, so
  // their builders keep their capacity.
  is_end_tag_ = is_end;
  self_closing_ = false;
  tag_name_.clear();
  attr_count_ = 0;
}

void Tokenizer::flush_text() {
  // Reporting only a non-empty text_ is what makes each text event a non-empty run; clear() then
  // drops any view of the input.
  if (!text_.empty()) sink_.text(text_.view());
  text_.clear();
}

void Tokenizer::report_duplicate_attributes() {
  // At most the first 64 attributes are compared, which is at most 64*63/2 = 2016 name pairs per
  // tag.
  const size_t checked = attr_count_ < kDuplicateCheckLimit ? attr_count_ : kDuplicateCheckLimit;
  for (size_t i = 1; i < checked; ++i) {
    const std::string_view name = attrs_[i].name.view();
    for (size_t j = 0; j < i; ++j) {
      const std::string_view other = attrs_[j].name.view();
      // Names are already lower-cased, so "ID" and "id" match. Lengths are compared before bytes.
      if (name.size() == other.size() && bytes_equal(name.data(), other.data(), name.size())) {
        error(ParseError::kDuplicateAttribute);
        // One error for each attribute that repeats any earlier one: with three attributes all
        // named "a", the second and third each report once.
        break;
      }
    }
  }
}

State Tokenizer::emit_tag() {
  // Pending text goes out first, so the tag's event follows the text that came before it.
  flush_text();
  // The tag's errors come before its event, as the sink expects. With a single attribute there is
  // nothing to compare.
  if (attr_count_ > 1 && report_errors_) report_duplicate_attributes();

  const std::string_view name = tag_name_.view();
  const SpecialTag special = special_tag(name);
  const bool is_foreign_root = special == SpecialTag::kSvg || special == SpecialTag::kMath;
  // tag_attributes_ is reused across tags. Its views point into the attrs_ builders or into the
  // input.
  tag_attributes_.resize(attr_count_);
  for (size_t i = 0; i < attr_count_; ++i) {
    tag_attributes_[i] = TagAttribute{attrs_[i].name.view(), attrs_[i].value.view()};
  }
  const Tag tag{name, std::span<const TagAttribute>(tag_attributes_.data(), attr_count_), self_closing_};
  if (!is_end_tag_) {
    sink_.start_tag(tag);
    // A self-closing <svg/> opens nothing, so only a svg or math start tag that is not
    // self-closing raises the depth.
    if (is_foreign_root && !self_closing_) ++foreign_depth_;
    // Inside svg or math these tags keep data state: after <svg><script>, what follows is parsed
    // as ordinary markup.
    if (foreign_depth_ == 0) {
      // Outside svg and math, these elements' contents are not markup.
      State text_state = State::kData;
      switch (special) {
        case SpecialTag::kScript: text_state = State::kScriptData; break;
        case SpecialTag::kStyle: text_state = State::kRawtext; break;
        case SpecialTag::kTitle:
        case SpecialTag::kTextarea: text_state = State::kRcdata; break;
        default: break;
      }
      // For <title>, last_start_tag_ becomes "title", so in the RCDATA state that follows, only an
      // end tag named "title" counts as appropriate.
      if (text_state != State::kData) last_start_tag_.assign(name);
      return text_state;
    }
    return State::kData;
  }

  // An end tag is still reported when these errors occur; only the errors are added.
  if (attr_count_ != 0) error(ParseError::kEndTagWithAttributes);
  if (self_closing_) error(ParseError::kEndTagWithTrailingSolidus);
  sink_.end_tag(tag);
  // The depth never drops below 0: an unmatched </svg> outside any svg changes nothing.
  if (is_foreign_root && foreign_depth_ != 0) --foreign_depth_;
  return State::kData;
}

State Tokenizer::emit_comment() {
  // comment_ is cleared only after the call, because the sink's view of it is valid only while the
  // call lasts.
  flush_text();
  sink_.comment(comment_.view());
  comment_.clear();
  return State::kData;
}

State Tokenizer::emit_doctype() {
  // The doctype event has no fields, so the text flush is the only step before it.
  flush_text();
  sink_.doctype();
  return State::kData;
}

}  // namespace sorvane::dom::html
