// The events the HTML tokenizer hands to its consumer (the tree builder, or a
// test recorder). Every string_view is valid only during the call.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvane::dom::html {

// The parse errors of the HTML standard's tokenizer, by their standard names.
// The tree builder ignores them; tests and tools may look. The input-stream
// checks (surrogates, noncharacters and controls in the input itself) are not
// made: they would cost every bulk scan and nobody reads them.
enum class ParseError : uint8_t {
  kAbruptClosingOfEmptyComment,
  kAbruptDoctypePublicIdentifier,
  kAbruptDoctypeSystemIdentifier,
  kAbsenceOfDigitsInNumericCharacterReference,
  kCdataInHtmlContent,
  kCharacterReferenceOutsideUnicodeRange,
  kControlCharacterReference,
  kEndTagWithAttributes,
  kDuplicateAttribute,
  kEndTagWithTrailingSolidus,
  kEofBeforeTagName,
  kEofInCdata,
  kEofInComment,
  kEofInDoctype,
  kEofInScriptHtmlCommentLikeText,
  kEofInTag,
  kIncorrectlyClosedComment,
  kIncorrectlyOpenedComment,
  kInvalidCharacterSequenceAfterDoctypeName,
  kInvalidFirstCharacterOfTagName,
  kMissingAttributeValue,
  kMissingDoctypeName,
  kMissingDoctypePublicIdentifier,
  kMissingDoctypeSystemIdentifier,
  kMissingEndTagName,
  kMissingQuoteBeforeDoctypePublicIdentifier,
  kMissingQuoteBeforeDoctypeSystemIdentifier,
  kMissingSemicolonAfterCharacterReference,
  kMissingWhitespaceAfterDoctypePublicKeyword,
  kMissingWhitespaceAfterDoctypeSystemKeyword,
  kMissingWhitespaceBeforeDoctypeName,
  kMissingWhitespaceBetweenAttributes,
  kMissingWhitespaceBetweenDoctypePublicAndSystemIdentifiers,
  kNestedComment,
  kNoncharacterCharacterReference,
  kNullCharacterReference,
  kSurrogateCharacterReference,
  kUnexpectedCharacterAfterDoctypeSystemIdentifier,
  kUnexpectedCharacterInAttributeName,
  kUnexpectedCharacterInUnquotedAttributeValue,
  kUnexpectedEqualsSignBeforeAttributeName,
  kUnexpectedNullCharacter,
  kUnexpectedQuestionMarkInsteadOfTagName,
  kUnexpectedSolidusInTag,
  kUnknownNamedCharacterReference,
};

// Event order for a start tag: start_tag_name, then per attribute in source
// order attribute_name and (only when the value is not empty)
// attribute_value, then start_tag_end. For an end tag: its attributes as
// attribute_name/attribute_value events, a parse error, then end_tag. A tag
// that the input ends inside of is dropped whole: no event at all.
class TokenSink {
 public:
  virtual ~TokenSink() = default;
  virtual void start_tag_name(std::string_view name) = 0;
  virtual void attribute_name(std::string_view name) = 0;
  virtual void attribute_value(std::string_view value) = 0;
  virtual void start_tag_end(bool self_closing) = 0;
  virtual void end_tag(std::string_view name) = 0;
  // One maximal run of characters between two other events, never empty.
  virtual void text(std::string_view characters) = 0;
  virtual void comment(std::string_view characters) = 0;
  virtual void doctype() = 0;
  virtual void parse_error(ParseError) {}
  // Whether parse_error is worth calling: a consumer that ignores errors
  // spares the tokenizer the checks made only to report them (duplicate
  // attribute names, compared pairwise in every tag).
  virtual bool wants_parse_errors() const { return true; }
};

}  // namespace sorvane::dom::html
