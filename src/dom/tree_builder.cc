#include "dom/tree_builder.h"

#include <bit>

#include "common/ascii.h"
#include "common/bytes_hash.h"
#include "dom/names/names.h"

namespace sorvane::dom {
namespace {

using namespace tag;

bool is_void(int t) {
  switch (t) {
    case kArea: case kBase: case kBr: case kCol: case kEmbed: case kHr: case kImg:
    case kInput: case kLink: case kMeta: case kParam: case kSource: case kTrack: case kWbr:
      return true;
    default:
      return false;
  }
}

bool is_foreign_root(int t) { return t == kSvg || t == kMath; }

// Whether a start tag of `opening` closes an open `top` element first.
bool implies_end(HtmlTag top, HtmlTag opening) {
  switch (top) {
    case kColgroup: return opening == kColgroup;
    case kDd: case kDt: return opening == kDd || opening == kDt;
    case kLi: return opening == kLi;
    case kOptgroup: return opening == kOptgroup || opening == kHr;
    case kOption: return opening == kOption || opening == kHr;
    case kRp: case kRt: return opening == kRp || opening == kRt;
    case kTbody: return opening == kTbody || opening == kTfoot;
    case kTd: case kTh: return opening == kTd || opening == kTh;
    case kThead: return opening == kTbody || opening == kThead;
    case kTr: return opening == kTr;
    default: return false;
  }
}

bool is_known_element(HtmlTag t) { return t >= tag::kFirstKnown && t <= tag::kLastKnown; }

bool is_class_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The first class-list white space in `value` at or after `i`, or its size.
// Class lists are long enough for a word at a time to pay: the lowest byte
// flagged below is the first one under 0x21, a space or a rarer control.
size_t class_name_end(std::string_view value, size_t i) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    while (value.size() - i >= 8) {
      uint64_t w = load_u64(value.data() + i);
      uint64_t below_0x21 = (w - 0x21 * kOnes) & ~w & kHighs;
      if (below_0x21 == 0) {
        i += 8;
        continue;
      }
      i += static_cast<size_t>(std::countr_zero(below_0x21)) / 8;
      if (is_class_space(value[i])) return i;
      ++i;
    }
  }
  while (i < value.size() && !is_class_space(value[i])) ++i;
  return i;
}

// Input bytes per distinct attribute value and per identity string that the
// hash tables are sized for up front (see expect_input_size).
constexpr size_t kInputBytesPerAttrValue = 128;
constexpr size_t kInputBytesPerIdentity = 256;
constexpr size_t kInputBytesPerNode = 64;

constexpr std::string_view kIdentityLimit = "identity strings exceed 61,184";
constexpr std::string_view kIdentityBytesLimit = "identity strings exceed 4 GiB";
constexpr std::string_view kNodeLimit = "document exceeds 16,777,215 nodes";
constexpr std::string_view kNestingLimit = "element nesting exceeds 8192";
constexpr std::string_view kClassLimit = "class lists exceed 65,535 arena entries";
constexpr std::string_view kTextLimit = "document text exceeds 4 GiB";

}  // namespace

TreeBuilder::TreeBuilder(uint64_t text_limit) : text_limit_(text_limit) {}

void TreeBuilder::expect_input_size(size_t input_bytes) {
  // Over the web corpus a page has one distinct attribute value per ~290
  // input bytes, one identity string per ~640 and one node per 50 to 75;
  // sizing the tables for twice the mean fits the densest pages too, as
  // rehashing costs more than the few kilobytes of slots set up front.
  attrs_.reserve(input_bytes / kInputBytesPerAttrValue);
  identities_.reserve(input_bytes / kInputBytesPerIdentity);
  nodes_.reserve(input_bytes / kInputBytesPerNode);
}

uint16_t TreeBuilder::intern_identity(std::string_view name) {
  InternResult r = identities_.intern(name, kMaxIdentities);
  if (r.ok) return r.id;
  identity_error_.record(r.refusal == InternRefusal::kCount ? kIdentityLimit : kIdentityBytesLimit);
  return 0;
}

uint32_t& TreeBuilder::open_extended_count(ElementCode code) {
  size_t i = code - kExtendedCode;
  if (i >= open_extended_.size()) open_extended_.resize(i + 1, 0);
  return open_extended_[i];
}

bool TreeBuilder::node_limit_allows() {
  if (nodes_.node_count() < kMaxWideNodes) return true;
  builder_error_.record(kNodeLimit);
  return false;
}

// ---- elements ----

void TreeBuilder::start_tag(const html::Tag& tag) {
  HtmlTag id = html_tag_from_name(tag.name);
  bool known = is_known_element(id);
  ElementCode code = known ? id : kExtendedCode + intern_identity(tag.name);
  if (known && !open_codes_.empty() && open_codes_.top() < kExtendedCode &&
      implies_end(static_cast<HtmlTag>(open_codes_.top()), id)) {
    pop_element();
  }
  push_element(code, known);
  add_attributes(tag.attributes);
  if (!known) {
    if (tag.self_closing && foreign_depth_ > 0) pop_element();
  } else if (is_void(id)) {
    pop_element();
  } else if (is_foreign_root(id)) {
    if (tag.self_closing) {
      pop_element();
    } else {
      ++foreign_depth_;
    }
  } else if (tag.self_closing && foreign_depth_ > 0) {
    pop_element();
  }
}

void TreeBuilder::push_element(ElementCode code, bool known) {
  if (open_nodes_.size() >= kMaxOpenElements) {
    builder_error_.record(kNestingLimit);
    return;
  }
  if (!node_limit_allows()) return;
  attr_run_open_ = false;
  NodeId id = nodes_.node_count();
  uint8_t kind = known ? static_cast<uint8_t>(code)
                       : ext_tags_.code_for(static_cast<uint16_t>(code - kExtendedCode), id);
  nodes_.append_child(current_element(), kind);
  open_codes_.push(code);
  open_nodes_.push(id);
  ++open_count(code);
}

void TreeBuilder::pop_element() {
  if (open_nodes_.empty()) return;
  --open_count(open_codes_.top());
  open_nodes_.pop();
  open_codes_.pop();
  attr_run_open_ = false;
}

void TreeBuilder::close_until(ElementCode code) {
  if (open_count(code) == 0) return;
  while (!open_codes_.empty()) {
    ElementCode popped = open_codes_.top();
    pop_element();
    if (popped == code) return;
  }
}

void TreeBuilder::end_tag(const html::Tag& tag) {
  add_attributes(tag.attributes);
  HtmlTag id = html_tag_from_name(tag.name);
  bool known = is_known_element(id);
  if (known && is_foreign_root(id) && foreign_depth_ > 0) --foreign_depth_;
  ElementCode code = known ? id : kExtendedCode + intern_identity(tag.name);
  if (known && is_void(id)) return;
  close_until(code);
}

void TreeBuilder::doctype() {
  // No implied end applies to a doctype; it is opened, named and closed at once.
  size_t depth = open_nodes_.size();
  push_element(tag::kDoctype, true);
  // Nothing to name or pop when a limit kept the node from being made.
  if (open_nodes_.size() == depth) return;
  add_attribute(attr::kHtml, {});
  pop_element();
}

// ---- attributes ----

void TreeBuilder::add_attributes(std::span<const html::TagAttribute> attributes) {
  for (const html::TagAttribute& a : attributes) {
    // A name that cannot be written back as one is dropped with its value.
    if (a.name.empty() || !is_ascii_alnum(a.name[0])) continue;
    HtmlAttr id = html_attr_from_name(a.name);
    if (id == attr::kClass) {
      add_class(a.value);
      continue;
    }
    uint16_t name = id;
    if (id == attr::kUnknown) {
      InternResult r = identities_.intern(a.name, kMaxIdentities);
      if (!r.ok) {
        identity_error_.record(r.refusal == InternRefusal::kCount ? kIdentityLimit : kIdentityBytesLimit);
      }
      name = static_cast<uint16_t>(kAttrNameIdentityBase + (r.ok ? r.id : 0));
    }
    add_attribute(name, a.value);
  }
}

void TreeBuilder::add_attribute(uint16_t name, std::string_view value) {
  if (attr_run_open_) {
    attrs_.push_entry(attr_run_start_, name, value);
    return;
  }
  std::optional<uint16_t> start = attrs_.start_run(name, value);
  if (!start) return;
  nodes_.set_attr_run(current_element(), *start);
  attr_run_start_ = *start;
  attr_run_open_ = true;
}

void TreeBuilder::add_class(std::string_view value) {
  // Split at ASCII white space; a value without names is one empty name.
  size_t i = 0;
  auto next_name = [&]() -> std::string_view {
    while (i < value.size() && is_class_space(value[i])) ++i;
    size_t start = i;
    i = class_name_end(value, i);
    return value.substr(start, i - start);
  };
  uint16_t run_start = 0;
  bool run_ok = class_runs_.start_run(intern_identity(next_name()), &run_start);
  if (!run_ok) {
    class_error_.record(kClassLimit);
    run_start = 0;
  }
  // Every name is interned even past the arena limit, so that an identity
  // limit hit later in the document is still recorded.
  for (std::string_view name = next_name(); !name.empty(); name = next_name()) {
    uint16_t id = intern_identity(name);
    if (run_ok && !class_runs_.extend_last_run(run_start, id)) {
      class_error_.record(kClassLimit);
      run_ok = false;
    }
  }
  nodes_.set_class_run(current_element(), run_start);
}

// ---- character nodes ----

void TreeBuilder::add_character_node(uint8_t kind, std::string_view characters) {
  if (!node_limit_allows()) return;
  if (text_.size() + characters.size() > text_limit_) {
    builder_error_.record(kTextLimit);
    return;
  }
  uint32_t start = static_cast<uint32_t>(text_.size());
  text_.append(characters);
  nodes_.append_text_child(current_element(), kind, TextSpan{start, static_cast<uint32_t>(text_.size())});
  attr_run_open_ = false;
}

void TreeBuilder::text(std::string_view characters) {
  if (characters.empty()) return;
  add_character_node(tag::kText, characters);
}

void TreeBuilder::comment(std::string_view characters) { add_character_node(tag::kComment, characters); }

// ---- finishing ----

std::string_view TreeBuilder::first_limit() const {
  for (const ErrorSlot* slot : {&builder_error_, &attrs_.error(), &identity_error_, &class_error_}) {
    if (!slot->empty()) return slot->message();
  }
  return {};
}

DomDocument TreeBuilder::finish() {
  DomDocument doc;
  doc.nodes = nodes_.finish();
  doc.attrs = attrs_.finish();
  doc.identities = finish_symbol_table(std::move(identities_));
  doc.class_runs = class_runs_.take();
  doc.ext_tags = std::move(ext_tags_);
  doc.text = std::move(text_);
  return doc;
}

}  // namespace sorvane::dom
