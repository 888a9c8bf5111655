// Compound selectors and their simple parts: type, id, class and attribute selectors.
#include "common/log.h"
#include "css/parenthesized.h"
#include "css/selectors.h"

namespace sorvane::css {
namespace {

// Any Unicode alphabetic character counts, not only ASCII letters.
bool is_letter(char32_t c) { return unicode::is_alphabetic(c); }

// Adds an attribute selector where its name sends it.
void add_attribute(CompoundSelector& compound, AttributeSelector a) {
  // A text-name attribute becomes the compound's single text predicate, and a later one replaces
  // an earlier one. A known class attribute goes to class_patterns, apart from plain .class
  // selectors. Everything else is a generic attribute test.
  if (a.name_kind == NameKind::kText) {
    compound.text_predicate = std::move(a);
  } else if (a.name_kind == NameKind::kKnown && a.attr == dom::attr::kClass) {
    compound.class_patterns.push_back(std::move(a));
  } else {
    compound.attributes.push_back(std::move(a));
  }
}

// Reads the part that starts with the current character into `compound`;
// false when the character starts no part (the compound ends there).
Parsed<bool> parse_compound_part(ParseState& st, CompoundSelector& compound) {
  CssCursor& cur = st.cur;
  // s is the start of the part, so both the error and its context point at the part's first
  // character, not at the place inside it where parsing failed.
  size_t s = cur.pos();
  switch (cur.ch()) {
    case '#': {
      auto id = parse_id_selector(st).with_context(ErrorCode::kCompoundIdFail, s);
      if (id.failed()) return id.take_error();
      if (id.is_none()) return false;
      // A second #id is accepted only when it repeats the same name, so `#a#a` parses while `#a#b`
      // fails with kDuplicateId at the second '#'.
      if (!compound.id.present()) {
        compound.id = id.value();
      } else if (compound.id.name != id.value().name) {
        return parse_error(ErrorCode::kDuplicateId, s);
      }
      return true;
    }
    case '.': {
      auto c = parse_class_selector(st).with_context(ErrorCode::kCompoundClassFail, s);
      if (c.failed()) return c.take_error();
      if (c.is_none()) return false;
      compound.classes.push_back(c.value());
      return true;
    }
    case ':': {
      // The pseudo-class is built in place at the back of the vector, so nested lists are never
      // copied; a none result removes the empty slot again.
      compound.pseudo_classes.emplace_back();
      auto p = parse_pseudo_class(st, compound.pseudo_classes.back()).with_context(ErrorCode::kCompoundPseudoFail, s);
      if (p.failed()) return p.take_error();
      if (p.is_none()) compound.pseudo_classes.pop_back();
      // None becomes false here, which ends the compound.
      return p.has_value();
    }
    case '[': {
      auto a = parse_attribute_selector(st).with_context(ErrorCode::kCompoundAttributeFail, s);
      if (a.failed()) return a.take_error();
      if (a.is_none()) return false;
      add_attribute(compound, a.take());
      return true;
    }
    default:
      // The tag can only come first, so a letter here follows another part, as in `[x]p`, and is
      // an error; a space, combinator, comma or ')' ends the compound quietly.
      if (is_letter(cur.ch())) return parse_error(ErrorCode::kUnexpectedChar, s);
      return false;
  }
}

// "#name" or ".name".
Parsed<std::string_view> parse_marked_name(CssCursor& cur, char32_t marker, ErrorCode context,
                                           ErrorCode missing) {
  // None when the marker is absent. Once the marker is taken, a missing name is an error at the
  // marker, so a lone '.' gives kMissingClass.
  if (!cur.is(marker)) return Parsed<std::string_view>::none();
  size_t start = cur.pos();
  cur.advance();
  auto name = parse_text_pattern(kIdClassNamePattern, cur).with_context(context, start);
  if (name.failed()) return name.take_error();
  if (name.is_none()) return parse_error(missing, start);
  return name;
}

}  // namespace

Built parse_compound_selector(ParseState& st, CompoundSelector& compound) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse compound selector at {}", cur.pos());
  // None at the end of the text or at ',' or ')', which close a list item or a nested argument;
  // the caller decides whether that is an error.
  if (cur.at_end() || cur.ch() == ',' || cur.ch() == ')') return Built::none();
  // The type selector is optional and is tried only here, before any other part.
  auto tag = parse_tag_selector(st);
  if (tag.failed()) return tag.take_error();
  if (tag.has_value()) {
    compound.tag = tag.value().tag;
    compound.tag_name = tag.value().name;
  }
  // Parts are read one after another until one is not recognized, so `a.b#c:root` reads a tag and
  // then three parts.
  while (!cur.at_end()) {
    auto more = parse_compound_part(st, compound);
    if (more.failed()) return more.take_error();
    if (!more.value()) break;
  }
  return std::monostate();
}

Parsed<TagSelector> parse_tag_selector(ParseState& st) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse tag selector at {}", cur.pos());
  if (cur.at_end()) return Parsed<TagSelector>::none();
  size_t start = cur.pos();
  auto name = parse_text_pattern(kTagNamePattern, cur).with_context(ErrorCode::kTagParseFail, start);
  if (name.failed()) return name.take_error();
  if (name.is_none()) return Parsed<TagSelector>::none();
  TagSelector tag;
  // A name inside the known tag range is matched by id; any other name keeps its text, marked as
  // parsed.
  HtmlTag id = dom::html_tag_from_name(name.value());
  if (id >= dom::tag::kFirstKnown && id <= dom::tag::kLastKnown) {
    tag.tag = id;
  } else {
    tag.name.name = name.value();
    tag.name.bind_kind = TagNameBind::kAsParsed;
  }
  return tag;
}

Parsed<IdSelector> parse_id_selector(ParseState& st) {
  SV_LOG_DEBUG("Trying to parse id selector at {}", st.cur.pos());
  auto name = parse_marked_name(st.cur, '#', ErrorCode::kIdParseFail, ErrorCode::kMissingId);
  // One of three outcomes is passed on: none when there is no '#', the error, or the name.
  if (!name.has_value()) return name.is_none() ? Parsed<IdSelector>::none() : Parsed<IdSelector>(name.take_error());
  // The name views the selector text; the other two fields start as kAsParsed and 0.
  return IdSelector{name.value(), kAsParsed, 0};
}

Parsed<ClassSelector> parse_class_selector(ParseState& st) {
  SV_LOG_DEBUG("Trying to parse class selector at {}", st.cur.pos());
  auto name = parse_marked_name(st.cur, '.', ErrorCode::kClassParseFail, ErrorCode::kMissingClass);
  if (!name.has_value()) {
    return name.is_none() ? Parsed<ClassSelector>::none() : Parsed<ClassSelector>(name.take_error());
  }
  return ClassSelector{name.value(), kAsParsed, 0};
}

Parsed<AttributeSelector> parse_attribute_selector(ParseState& st) {
  CssCursor& cur = st.cur;
  SV_LOG_DEBUG("Trying to parse attribute selector at {}", cur.pos());
  if (cur.at_end()) return Parsed<AttributeSelector>::none();
  size_t start = cur.pos();
  // The brackets give three cases. With no '[' the result is none and the compound ends. `[]` is
  // kEmptyBrackets at the '['. Otherwise the parsed pattern is returned.
  auto arg = parse_parenthesized<AttributeSelector>(cur, '[', ']', [&] { return parse_attribute_pattern(st); })
                 .with_context(ErrorCode::kAttributeParseFail, start);
  if (arg.failed()) return arg.take_error();
  switch (arg.value().state) {
    case Delimited<AttributeSelector>::kMissing: return Parsed<AttributeSelector>::none();
    case Delimited<AttributeSelector>::kEmpty: return parse_error(ErrorCode::kEmptyBrackets, start);
    case Delimited<AttributeSelector>::kValue: break;
  }
  return std::move(*arg.value().value);
}

}  // namespace sorvane::css
