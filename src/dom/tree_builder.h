// Turns tokenizer events into a document. A small builder of its own: a stack
// of open elements, a few implied end tags, void elements closed at once, the
// self-closing flag honoured only inside svg and math, and an end tag closing
// the innermost open element of its name. None of the HTML standard's other
// tree repairs. Limits are recorded, never raised: the events are handled to
// the end and the caller refuses the document afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/small_stack.h"
#include "dom/attr_store.h"
#include "dom/document.h"
#include "dom/tokenizer/token_sink.h"

namespace sorvane::dom {

class TreeBuilder final : public html::TokenSink {
 public:
  // `text_limit` bounds the document text, whose offsets are 32-bit; tests
  // lower it to reach the limit with small input.
  explicit TreeBuilder(uint64_t text_limit = 0xFFFFFFFFull);

  // Sizes the builder's hash tables for a page of `input_bytes` bytes, so
  // that a typical page fills them without rehashing. Optional; call before
  // the first event.
  void expect_input_size(size_t input_bytes);

  void start_tag(const html::Tag& tag) override;
  // The end tag's attributes, if any, go to the element current before it.
  void end_tag(const html::Tag& tag) override;
  void text(std::string_view characters) override;
  void comment(std::string_view characters) override;
  void doctype() override;
  // The tree takes no notice of parse errors.
  bool wants_parse_errors() const override { return false; }

  // The first capacity message in slot order (builder, attribute store,
  // identity strings, class lists), or empty.
  std::string_view first_limit() const;
  DomDocument finish();

 private:
  // Known tag ids are codes as they are; an extended element's code is its
  // name's identity id plus kExtendedCode.
  using ElementCode = uint32_t;
  static constexpr ElementCode kExtendedCode = 0x10000;

  NodeId current_element() const { return open_nodes_.empty() ? 0 : open_nodes_.top(); }
  uint16_t intern_identity(std::string_view name);
  void push_element(ElementCode code, bool known);
  void pop_element();
  void close_until(ElementCode code);
  // A tag's attributes, in order, on the current element.
  void add_attributes(std::span<const html::TagAttribute> attributes);
  void add_class(std::string_view value);
  void add_attribute(uint16_t name, std::string_view value);
  void add_character_node(uint8_t kind, std::string_view characters);
  bool node_limit_allows();
  uint32_t& open_count(ElementCode code) {
    return code < kExtendedCode ? open_known_[code] : open_extended_count(code);
  }
  uint32_t& open_extended_count(ElementCode code);

  WideNodeWriter nodes_;
  AttrStoreBuilder attrs_;
  Interner identities_;
  RunArena class_runs_;
  ExtTags ext_tags_;
  std::string text_;
  uint64_t text_limit_;

  SmallStack<NodeId, 256> open_nodes_;
  SmallStack<ElementCode, 256> open_codes_;
  // How many open elements carry each code, so a stray end tag costs no
  // walk over a deep stack.
  std::array<uint32_t, 256> open_known_{};
  std::vector<uint32_t> open_extended_;

  ErrorSlot builder_error_;
  ErrorSlot identity_error_;
  ErrorSlot class_error_;

  bool attr_run_open_ = false;
  uint16_t attr_run_start_ = 0;

  uint32_t foreign_depth_ = 0;
};

}  // namespace sorvane::dom
