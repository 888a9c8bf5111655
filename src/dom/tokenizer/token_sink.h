// The events the HTML tokenizer hands to its consumer (the tree builder, or a
// test recorder). Every string_view is valid only during the call.
#pragma once

#include <cstdint>
#include <span>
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

// One attribute as written: its name, never empty, and its value, empty
// when it had none.
struct TagAttribute {
  std::string_view name;
  std::string_view value;
};

// A whole tag, reported at its closing '>' in one event: one call per tag
// rather than one per attribute lets the tree builder take a tag's
// attributes in a loop of its own. A tag that the input ends inside of is
// dropped whole: no event at all.
struct Tag {
  std::string_view name;
  std::span<const TagAttribute> attributes;  // in source order, repeats included
  bool self_closing;
};

// Parse errors of a tag are reported before the tag's event.
class TokenSink {
 public:
  virtual ~TokenSink() = default;
  virtual void start_tag(const Tag& tag) = 0;
  // An end tag; attributes on it are a parse error, and reported with it.
  virtual void end_tag(const Tag& tag) = 0;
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
