/*
 * Turns ErrorStep values into the messages that SelectorError::display joins. Each ErrorCode
 * indexes a template in kTexts; describe picks the arguments that code's template takes, and fill
 * puts them into the "{}" slots in order, with the byte position written in decimal. display walks
 * the steps from the last one pushed, the outermost context, down to the first, the innermost
 * failing rule.
 */
#include "css/error.h"

#include <array>

#include "unicode/utf8.h"

namespace sorvane::css {
namespace {

// Texts in ErrorCode order.
constexpr std::array<std::string_view, 53> kTexts = {
    "Can't start with a '{}' at {}",
    "Can't be exclusively any of : {} at {}",
    "Unterminated quoted string at {}",
    "Failed to parse integer at {}: {}",
    "Invalid ordinal pattern at {}",
    "Invalid step at {}",
    "Invalid offset at {}",
    "Unterminated ordinal pattern at {}",
    "Expected 'odd' or 'even' at {}",
    "Missing plus sign at {}",
    "Missing offset at {}",
    "Invalid attribute operator at {}",
    "Missing equal sign at {}",
    "Invalid case indicator at {}",
    "Missing case indicator at {}",
    "Invalid attribute operator at {}",
    "Invalid attribute value at {}",
    "Invalid case indicator at {}",
    "Missing attribute value at {}",
    "Failed to parse attribute name at {}",
    "Failed to parse attribute value at {}",
    "Invalid content at {}",
    "Invalid end delimiter at {}: expected '{}', found '{}'",
    "Missing content at {}",
    "Missing end delimiter '{}' at {}",
    "Failed to parse tag selector at {}",
    "Failed to parse id selector at {}",
    "Missing id name at {}",
    "Failed to parse class selector at {}",
    "Missing class name at {}",
    "Failed to parse attribute selector at {}",
    "Empty brackets at {}",
    "Failed to parse pseudo-class selector at {}",
    "Missing pseudo-class keyword at {}",
    "Invalid pseudo-class keyword at {}",
    "Failed to parse parameter at {}",
    "Missing parameter at {}",
    "Empty parameter at {}",
    "Pseudo-class arguments nested deeper than 64 levels at {}",
    "Duplicate id selector at {}",
    "Unexpected alphabetic character at {}",
    "Failed to parse class selector at {}",
    "Failed to parse id selector at {}",
    "Failed to parse attribute selector at {}",
    "Failed to parse pseudo-class selector at {}",
    "Missing relative selector at {}",
    "Failed to parse relative selector at {}",
    "Failed to parse complex selector at {}",
    "Failed to parse complex relative selector at {}",
    "Failed to parse selector list at {}",
    "Unterminated selector list at {}",
    "Failed to parse relative selector list at {}",
    "Unterminated relative selector list at {}",
};
// Ties the table's length to the enum's last value, so adding a code without a text, or a text
// without a code, stops the build; it does not check that the texts are in the same order as the
// codes.
static_assert(static_cast<size_t>(ErrorCode::kRelativeListUnterminated) + 1 == kTexts.size());

// Encodes one scalar value as UTF-8 so that a found or expected character can be spliced into a
// message.
std::string char_text(char32_t c) {
  std::string s;
  unicode::append_utf8(c, s);
  return s;
}

// "[Alphabetic, Numeric, -]"
std::string char_list_text(std::span<const CharKind> set) {
  std::string s = "[";
  for (size_t i = 0; i < set.size(); ++i) {
    if (i > 0) s += ", ";
    // Alphabetic and numeric kinds print as words; a special kind prints its own character.
    switch (set[i].tag) {
      case CharKind::kAlpha: s += "Alphabetic"; break;
      case CharKind::kDigit: s += "Numeric"; break;
      case CharKind::kSpecial: s += char_text(set[i].ch); break;
    }
  }
  s += ']';
  return s;
}

// Replaces each "{}" of the template with the next argument.
std::string fill(std::string_view text, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    // A "{}" is replaced only while arguments remain; any later "{}" is copied literally, and
    // unused arguments are dropped. Example: fill("Missing end delimiter '{}' at {}", {")", "7"})
    // gives "Missing end delimiter ')' at 7".
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string describe(const ErrorStep& step) {
  std::string_view text = kTexts[static_cast<size_t>(step.code)];
  std::string pos = std::to_string(step.position);
  switch (step.code) {
    // Arguments follow each template's slot order: here the character comes before the position,
    // while kInvalidEndDelimiter puts the position first.
    case ErrorCode::kStartsWith: return fill(text, {char_text(step.found), pos});
    case ErrorCode::kExclusively: return fill(text, {char_list_text(step.set), pos});
    case ErrorCode::kIntegerTooLarge:
      // The integer message always carries this fixed detail after the position.
      return fill(text, {pos, "number too large to fit in target type"});
    case ErrorCode::kInvalidEndDelimiter:
      return fill(text, {pos, char_text(step.expected), char_text(step.found)});
    case ErrorCode::kMissingEndDelimiter: return fill(text, {char_text(step.expected), pos});
    // Every other template, context codes included, has only the position slot.
    default: return fill(text, {pos});
  }
}

std::string SelectorError::display() const {
  // Only an error made by no_selector has no steps.
  if (steps_.empty()) return "No selector found";
  std::string out;
  // steps_ is stored innermost first, so reverse iteration prints the outermost first. Example:
  // steps [kMissingId at 5, kCompoundIdFail at 4, kListParseFail at 0] display "Failed to parse
  // selector list at 0 -> Failed to parse id selector at 4 -> Missing id name at 5".
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it != steps_.rbegin()) out += " -> ";
    out += describe(*it);
  }
  return out;
}

}  // namespace sorvane::css
