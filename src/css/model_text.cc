/*
 * Writes a parsed selector model back out as canonical selector text, appending to a string the
 * caller owns. The append_canonical overloads call each other from the top down. A list joins its
 * complex selectors with ", ". A complex selector writes its first compound, then each relative
 * part after its combinator. A compound writes its parts in a fixed order: tag, id, attributes,
 * text predicate, class patterns, pseudo-classes, then classes. The keyword and operator tables
 * are indexed by enum value, so their order must match the declaration order of PseudoKind and
 * AttrOperator.
 */
#include <array>
#include <string>

#include "css/model.h"

namespace sorvane::css {
namespace {

constexpr std::array<std::string_view, 15> kKeywords = {
    "root",        "empty",          "nth-child",   "nth-last-child", "first-child",
    "last-child",  "only-child",     "nth-of-type", "nth-last-of-type", "first-of-type",
    "last-of-type", "only-of-type",  "not",         "has",            "is",
};

constexpr std::array<std::string_view, 6> kOperators = {"=", "^=", "*=", "$=", "~=", "|="};

// `leading` only decides whether the first part gets a separating space; every later part always
// gets one. For example, after "a", the parts [child b, descendant c] give "a > b c".
void append_parts(std::string& out, const std::vector<RelativePart>& parts, bool leading) {
  for (const RelativePart& part : parts) {
    if (leading) out += ' ';
    leading = true;
    switch (part.combinator) {
      case Combinator::kChild: out += "> "; break;
      case Combinator::kSubsequentSibling: out += "~ "; break;
      case Combinator::kNextSibling: out += "+ "; break;
      // Any other combinator, descendant included, writes nothing beyond the separating space.
      default: break;
    }
    append_canonical(out, part.compound);
  }
}

template <class T>
void append_joined(std::string& out, const std::vector<T>& items) {
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ", ";
    first = false;
    append_canonical(out, item);
  }
}

}  // namespace

// The kind's numeric value is used directly as an index, so it must be below the 15 entries of
// kKeywords.
std::string_view pseudo_keyword(PseudoKind kind) { return kKeywords[static_cast<size_t>(kind)]; }

void append_canonical(std::string& out, const SelectorList& list) { append_joined(out, list.selectors()); }

void append_canonical(std::string& out, const ComplexSelector& complex) {
  append_canonical(out, complex.first);
  append_parts(out, complex.parts, true);
}

void append_canonical(std::string& out, const CompoundSelector& compound) {
  // A known tag is written from its enum, while tag_name is written as stored.
  if (compound.tag != dom::tag::kUnknown) out += dom::html_tag_name(compound.tag);
  if (compound.tag_name.present()) out += compound.tag_name.name;
  if (compound.id.present()) {
    out += '#';
    out += compound.id.name;
  }
  for (const AttributeSelector& a : compound.attributes) append_canonical(out, a);
  if (compound.text_predicate) append_canonical(out, *compound.text_predicate);
  for (const AttributeSelector& a : compound.class_patterns) append_canonical(out, a);
  for (const PseudoClass& p : compound.pseudo_classes) append_canonical(out, p);
  for (const ClassSelector& c : compound.classes) {
    out += '.';
    out += c.name;
  }
}

void append_canonical(std::string& out, const AttributeSelector& a) {
  out += '[';
  switch (a.name_kind) {
    case NameKind::kText: out += "text"; break;
    case NameKind::kKnown: out += dom::html_attr_name(a.attr); break;
    case NameKind::kOther: out += a.name; break;
  }
  if (a.value) {
    // The operator is indexed into kOperators. The value goes in single quotes, and a case flag
    // follows only when it is not the default, as in "[href^='x' i]".
    out += kOperators[static_cast<size_t>(a.op)];
    out += '\'';
    out += *a.value;
    out += '\'';
    if (a.case_mode == CaseMode::kSensitive) out += " s";
    if (a.case_mode == CaseMode::kInsensitive) out += " i";
  }
  out += ']';
}

void append_canonical(std::string& out, const PseudoClass& p) {
  out += ':';
  out += pseudo_keyword(p.kind);
  switch (p.kind) {
    case PseudoKind::kNthChild:
    case PseudoKind::kNthLastChild:
    case PseudoKind::kNthOfType:
    case PseudoKind::kNthLastOfType:
      out += '(';
      append_canonical(out, p.nth);
      out += ')';
      break;
    case PseudoKind::kNot:
    case PseudoKind::kIs:
      out += '(';
      append_joined(out, p.selectors);
      out += ')';
      break;
    case PseudoKind::kHas: {
      out += '(';
      bool first = true;
      for (const RelativeSelector& r : p.relative) {
        if (!first) out += ", ";
        first = false;
        // Each :has() item starts without a space, so its first combinator leads directly: ":has(>
        // p, + q)".
        append_parts(out, r.parts, false);
      }
      out += ')';
      break;
    }
    // Root, empty and the first/last/only forms take no argument.
    default:
      break;
  }
}

void append_canonical(std::string& out, const OrdinalPattern& p) {
  switch (p.form) {
    case OrdinalForm::kEven: out += "even"; return;
    case OrdinalForm::kOdd: out += "odd"; return;
    case OrdinalForm::kOffset: out += std::to_string(p.offset); return;
    case OrdinalForm::kStep:
    case OrdinalForm::kStepOffset:
      if (p.backward) out += '-';
      // A step of 1 is omitted, so step 1 forward with offset 3 gives "n+3". Step 3 backward with
      // offset 2 gives "-3n+2".
      if (p.step >= 2) out += std::to_string(p.step);
      out += 'n';
      if (p.form == OrdinalForm::kStepOffset) {
        out += '+';
        out += std::to_string(p.offset);
      }
      return;
  }
}

}  // namespace sorvane::css
