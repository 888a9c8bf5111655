// Why a selector text was refused: the error of the rule that failed, plus
// one context step for every enclosing rule that adds one, each with the byte
// offset where that rule stood. Displayed outermost first, joined by " -> ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "css/chars.h"

namespace sorvane::css {

// One variant of one rule's error kind. Variants used only as context steps
// are marked (context).
enum class ErrorCode : uint8_t {
  // text pattern
  kStartsWith,         // "Can't start with a '{}' at {}"
  kExclusively,        // "Can't be exclusively any of : {} at {}"
  // quoted string, integer
  kUnterminatedQuote,  // "Unterminated quoted string at {}"
  kIntegerTooLarge,    // "Failed to parse integer at {}: {}"
  // ordinal pattern
  kOrdinalInvalid,
  kOrdinalInvalidStep,    // (context)
  kOrdinalInvalidOffset,  // (context)
  kOrdinalUnterminated,
  kOrdinalEvenOrOdd,      // also a context
  kOrdinalMissingPlus,
  kOrdinalMissingOffset,
  // attribute operator, case indicator, value, pattern
  kInvalidAttributeOperator,
  kMissingEqualSign,
  kInvalidCaseIndicator,
  kMissingCaseIndicator,
  kValueInvalidOperator,  // (context)
  kValueInvalidValue,     // (context)
  kValueInvalidCase,      // (context)
  kMissingValue,
  kPatternParseName,      // (context)
  kPatternParseValue,     // (context)
  // delimited argument
  kInvalidContent,        // (context)
  kInvalidEndDelimiter,   // "Invalid end delimiter at {}: expected '{}', found '{}'"
  kMissingContent,
  kMissingEndDelimiter,   // "Missing end delimiter '{}' at {}"
  // selector rules
  kTagParseFail,          // (context)
  kIdParseFail,           // (context)
  kMissingId,
  kClassParseFail,        // (context)
  kMissingClass,
  kAttributeParseFail,    // (context)
  kEmptyBrackets,
  kPseudoParseFail,       // (context)
  kMissingKeyword,
  kInvalidKeyword,
  kPseudoParseParameter,  // (context)
  kMissingParameter,
  kEmptyParameter,
  kNestingTooDeep,        // a :not/:is/:has argument nested too deep
  kDuplicateId,
  kUnexpectedChar,
  kCompoundClassFail,     // (context)
  kCompoundIdFail,        // (context)
  kCompoundAttributeFail, // (context)
  kCompoundPseudoFail,    // (context)
  kMissingRelativeSelector,
  kRelativeSelectorFail,  // (context)
  kComplexParseFail,      // (context)
  kComplexRelativeParseFail,  // (context)
  kListParseFail,         // (context)
  kListUnterminated,
  kRelativeListParseFail, // (context)
  kRelativeListUnterminated,
};

// Deepest nesting of :not(), :is() and :has() arguments that a selector may have.
inline constexpr unsigned kMaxSelectorNesting = 64;

struct ErrorStep {
  ErrorStep(ErrorCode c, size_t pos, char32_t found_char = 0, char32_t expected_char = 0)
      : code(c), position(pos), found(found_char), expected(expected_char) {}

  ErrorCode code;
  size_t position;
  char32_t found;     // kStartsWith, kInvalidEndDelimiter
  char32_t expected;  // kInvalidEndDelimiter, kMissingEndDelimiter
  std::span<const CharKind> set;  // kExclusively
};

std::string describe(const ErrorStep& step);

class SelectorError {
 public:
  static SelectorError no_selector() { return SelectorError(); }
  static SelectorError single(ErrorStep step) {
    SelectorError e;
    e.steps_.push_back(step);
    return e;
  }
  static SelectorError single(ErrorCode code, size_t position) { return single(ErrorStep{code, position}); }

  // Chains this error under the context of an enclosing rule.
  void add_context(ErrorCode code, size_t position) { steps_.push_back(ErrorStep(code, position)); }

  // "No selector found", or every step's text, outermost first, joined by " -> ".
  std::string display() const;

 private:
  SelectorError() = default;
  std::vector<ErrorStep> steps_;  // innermost first
};

}  // namespace sorvane::css
