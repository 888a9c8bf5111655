// The tag and attribute name tables as hash sets, for the tree builder: the
// same answers as html_tag_from_name and html_attr_from_name, found with one
// probe or two instead of a scan, for the lower-case names the tokenizer
// hands over. Names with A-Z in them that miss take the folding lookup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes_hash.h"
#include "dom/names/names.h"

namespace sorvane::dom {

class KnownNames {
 public:
  // Every table name fits in the two words of a short key.
  static constexpr size_t kMaxLength = 16;

  // The table of ids 0 .. count-1, named by name_of(id) (folded to lower case).
  template <class NameOf>
  KnownNames(int count, NameOf name_of) {
    for (int id = 0; id < count; ++id) {
      std::string lower(name_of(static_cast<uint8_t>(id)));
      if (lower.empty() || lower.size() > kMaxLength) continue;
      for (char& c : lower) c = is_ascii_upper(c) ? static_cast<char>(c + 0x20) : c;
      ShortWords w = short_words(lower.data(), lower.size());
      size_t i = slot_of(w);
      while (slots_[i].length != 0) i = (i + 1) & (kSlots - 1);
      slots_[i] = Slot{w.first, w.last, static_cast<uint8_t>(lower.size()), static_cast<uint8_t>(id)};
    }
  }

  // The id of `name` when it is a table name as written, else `absent`.
  uint8_t find(std::string_view name, uint8_t absent) const {
    if (name.empty() || name.size() > kMaxLength) return absent;
    ShortWords w = short_words(name.data(), name.size());
    for (size_t i = slot_of(w);; i = (i + 1) & (kSlots - 1)) {
      const Slot& s = slots_[i];
      if (s.length == 0) return absent;
      if (s.first == w.first && s.last == w.last && s.length == name.size()) return s.id;
    }
  }

  static bool has_ascii_upper(std::string_view name) {
    for (char c : name) {
      if (is_ascii_upper(c)) return true;
    }
    return false;
  }

 private:
  static constexpr size_t kSlots = 512;  // for at most 188 names: short probes

  struct Slot {
    uint64_t first = 0;
    uint64_t last = 0;
    uint8_t length = 0;  // 0: empty
    uint8_t id = 0;
  };

  static bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
  static size_t slot_of(ShortWords w) {
    return hash_fold_multiply(w.first ^ 0xa0761d6478bd642fULL, w.last ^ 0xe7037ed1a0b428dbULL) & (kSlots - 1);
  }

  std::array<Slot, kSlots> slots_{};
};

// html_tag_from_name, by hash.
inline HtmlTag lookup_html_tag(std::string_view name) {
  static const KnownNames table(tag::kExtended + 1, html_tag_name);
  HtmlTag id = table.find(name, tag::kUnknown);
  if (id == tag::kUnknown && KnownNames::has_ascii_upper(name)) return html_tag_from_name(name);
  return id;
}

// html_attr_from_name, by hash.
inline HtmlAttr lookup_html_attr(std::string_view name) {
  static const KnownNames table(attr::kLastKnown + 1, html_attr_name);
  HtmlAttr id = table.find(name, attr::kUnknown);
  if (id == attr::kUnknown && KnownNames::has_ascii_upper(name)) return html_attr_from_name(name);
  return id;
}

}  // namespace sorvane::dom
