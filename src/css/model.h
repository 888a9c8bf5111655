// The compiled form of a selector text: plain values that the parser builds,
// binding annotates for one document and the matcher walks. Names and values
// are views into text that the list keeps alive itself (SelectorText), so
// copying a list copies only its vectors.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dom/names/names.h"

namespace sorvane::css {

using dom::HtmlAttr;
using dom::HtmlTag;

enum class Combinator : uint8_t {
  kDescendant = 0,
  kChild = 1,
  kSubsequentSibling = 2,
  kNextSibling = 3,
  kNone = 255,  // only a result of the combinator pattern; parts store kDescendant
};

// Bind kinds shared by the class, id and attribute-name fields.
inline constexpr uint16_t kAsParsed = 0;
inline constexpr uint16_t kBoundFound = 1;
inline constexpr uint16_t kBoundAbsent = 2;
inline constexpr uint16_t kNoIdSelector = 0xFFFF;

struct ClassSelector {
  std::string_view name;
  uint16_t bind_kind = kAsParsed;
  uint16_t identity = 0;
};

struct IdSelector {
  std::string_view name;
  uint16_t bind_kind = kNoIdSelector;
  uint16_t entry = 0;  // attribute entry (id, name) when found

  bool present() const { return bind_kind != kNoIdSelector; }
};

// A type selector for a name the tag table lacks (or names an internal kind).
enum class TagNameBind : uint8_t {
  kAsParsed = 0,
  kSlot = 1,      // the extended-tag table holds the name: compare kind bytes
  kSideMap = 2,   // only the side map can hold it
  kNoMatch = 3,   // no node of this document bears the name
  kAbsent = 255,  // no tag name selector
};

struct TagNameSelector {
  std::string_view name;
  TagNameBind bind_kind = TagNameBind::kAbsent;
  uint8_t slot_code = 0;
  uint16_t identity = 0;

  bool present() const { return bind_kind != TagNameBind::kAbsent; }
};

enum class CaseMode : uint8_t { kSensitive = 0, kInsensitive = 1, kDefault = 2 };

enum class AttrOperator : uint8_t {
  kEquals = 0,     // =
  kPrefix = 1,     // ^=
  kSubstring = 2,  // *=
  kSuffix = 3,     // $=
  kWord = 4,       // ~=
  kDashMatch = 5,  // |=
};

enum class NameKind : uint8_t { kText = 0, kKnown = 1, kOther = 2 };

struct AttributeSelector {
  std::optional<std::string_view> value;  // none: a presence test
  CaseMode case_mode = CaseMode::kDefault;
  AttrOperator op = AttrOperator::kEquals;
  NameKind name_kind = NameKind::kOther;
  HtmlAttr attr = dom::attr::kUnknown;
  std::string_view name;  // as written
  uint16_t bind_kind = kAsParsed;
  uint16_t bound_name = 0;  // entry-name encoding: HtmlAttr id, or identity id + 256
};

enum class OrdinalForm : uint8_t {
  kStep = 0,           // An
  kStepOffset = 1,     // An+B
  kEven = 2,
  kOdd = 3,
  kOffset = 4,         // B
};

// Step and offset are the unsigned numbers as written.
struct OrdinalPattern {
  OrdinalForm form = OrdinalForm::kOffset;
  uint64_t offset = 0;
  uint64_t step = 0;
  bool backward = false;  // the pattern began with "-"
};

enum class PseudoKind : uint8_t {
  kRoot = 0,
  kEmpty = 1,
  kNthChild = 2,
  kNthLastChild = 3,
  kFirstChild = 4,
  kLastChild = 5,
  kOnlyChild = 6,
  kNthOfType = 7,
  kNthLastOfType = 8,
  kFirstOfType = 9,
  kLastOfType = 10,
  kOnlyOfType = 11,
  kNot = 12,
  kHas = 13,
  kIs = 14,
};

inline constexpr uint32_t kNoMemo = 0xFFFFFFFF;

struct ComplexSelector;
struct RelativeSelector;

struct PseudoClass {
  PseudoKind kind = PseudoKind::kRoot;
  OrdinalPattern nth;                       // the nth forms
  std::vector<ComplexSelector> selectors;   // :not() and :is()
  std::vector<RelativeSelector> relative;   // :has()
  // Results of a :not(), :is() or :has() whose argument searches other nodes
  // are remembered per node under this key (see match_context.h).
  uint32_t memo_slot = kNoMemo;
};

struct CompoundSelector {
  std::vector<ClassSelector> classes;
  std::vector<AttributeSelector> attributes;
  std::vector<AttributeSelector> class_patterns;
  std::vector<PseudoClass> pseudo_classes;
  std::optional<AttributeSelector> text_predicate;
  IdSelector id;
  TagNameSelector tag_name;
  HtmlTag tag = dom::tag::kUnknown;  // a known tag, or kUnknown for any
};

struct RelativePart {
  CompoundSelector compound;
  Combinator combinator = Combinator::kDescendant;  // to the left of this compound
};

struct ComplexSelector {
  CompoundSelector first;
  std::vector<RelativePart> parts;
  // Dead ends of the right-to-left search are remembered per level under
  // memo_slot + level (see complex_match.cc).
  uint32_t memo_slot = kNoMemo;
};

// One item of a :has() argument. Its parts' partial results are remembered
// under memo_slot + part index.
struct RelativeSelector {
  std::vector<RelativePart> parts;
  uint32_t memo_slot = kNoMemo;
};

// The text that names and values view: the selector source and the values
// that held character references, decoded. Never changed once parsed.
struct SelectorText {
  std::string source;
  std::deque<std::string> decoded;  // a deque never moves its strings
};

// A parsed selector list. Copies share the text, so a copy stays valid for as
// long as it lives, whatever happens to the list it came from.
class SelectorList {
 public:
  SelectorList() = default;
  SelectorList(std::shared_ptr<const SelectorText> text, std::vector<ComplexSelector> selectors)
      : text_(std::move(text)), selectors_(std::move(selectors)) {}

  const std::vector<ComplexSelector>& selectors() const { return selectors_; }
  std::vector<ComplexSelector>& mutable_selectors() { return selectors_; }
  std::string_view source() const { return text_ ? std::string_view(text_->source) : std::string_view(); }

 private:
  std::shared_ptr<const SelectorText> text_;
  std::vector<ComplexSelector> selectors_;
};

// Canonical text of each part, for trace lines only.
void append_canonical(std::string& out, const SelectorList& list);
void append_canonical(std::string& out, const ComplexSelector& complex);
void append_canonical(std::string& out, const CompoundSelector& compound);
void append_canonical(std::string& out, const AttributeSelector& attribute);
void append_canonical(std::string& out, const PseudoClass& pseudo);
void append_canonical(std::string& out, const OrdinalPattern& pattern);
template <class T>
std::string canonical_text(const T& value) {
  std::string out;
  append_canonical(out, value);
  return out;
}

// Trace-line arguments show the canonical text.
inline void append_log_value(std::string& out, const ComplexSelector& c) { append_canonical(out, c); }
inline void append_log_value(std::string& out, const CompoundSelector& c) { append_canonical(out, c); }
inline void append_log_value(std::string& out, const OrdinalPattern& p) { append_canonical(out, p); }

// The keyword of a pseudo-class kind ("root", "nth-child", ...).
std::string_view pseudo_keyword(PseudoKind kind);

}  // namespace sorvane::css
