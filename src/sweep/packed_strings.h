// The values one document answers with, packed: an entry per value, the
// bytes of values made for the answer in one buffer, so a document costs a
// few allocations instead of one per value, and so does freeing it.
//
// A value read straight from an archive's map is kept as a view, not copied:
// such a PackedStrings must not outlive the archive it was read from. A value
// may also be marked as a repeat of an earlier one: it shares that value's
// bytes, and the Python result shares its str.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::sweep {

class PackedStrings {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Whether value i is there (not a missing attribute).
  bool present(size_t i) const { return entries_[i].where != Where::kMissing; }
  // The bytes of value i; empty for a missing one.
  std::string_view view(size_t i) const {
    const Entry& e = entries_[i];
    switch (e.where) {
      case Where::kOwned:
        return std::string_view(bytes_).substr(e.position, e.length);
      case Where::kInPlace:
        return std::string_view(reinterpret_cast<const char*>(e.position), e.length);
      case Where::kMissing:
        break;
    }
    return {};
  }
  std::optional<std::string_view> value(size_t i) const {
    if (!present(i)) return std::nullopt;
    return view(i);
  }
  // The earlier value that value i repeats, if it was pushed as a repeat.
  std::optional<size_t> repeat_of(size_t i) const {
    const Entry& e = entries_[i];
    if (e.first == i) return std::nullopt;
    return e.first;
  }

  // Adds a copy of `value`.
  void push(std::string_view value) {
    entries_.push_back({bytes_.size(), value.size(), first_of_next(), Where::kOwned});
    bytes_.append(value);
  }
  // Adds `value` without copying it: its bytes must outlive this object.
  void push_in_place(std::string_view value) {
    entries_.push_back({reinterpret_cast<uintptr_t>(value.data()), value.size(), first_of_next(), Where::kInPlace});
  }
  // Adds value `earlier` (a present one) again.
  void push_repeat(size_t earlier) {
    Entry e = entries_[earlier];
    e.first = static_cast<uint32_t>(earlier);
    entries_.push_back(e);
  }
  void push_missing() { entries_.push_back({0, 0, first_of_next(), Where::kMissing}); }
  // Adds as one value what `write(std::string& out)` appends to `out`.
  template <class Write>
  void push_written(Write&& write) {
    size_t start = bytes_.size();
    write(bytes_);
    entries_.push_back({start, bytes_.size() - start, first_of_next(), Where::kOwned});
  }

 private:
  enum class Where : uint8_t { kOwned, kInPlace, kMissing };
  struct Entry {
    uintptr_t position;  // offset into bytes_, or the address of bytes kept in place
    size_t length;
    uint32_t first;  // its own index, or that of the value it repeats
    Where where;
  };
  // A value answers for one element, and a document has fewer than 2^24
  // nodes, so indices fit 32 bits.
  uint32_t first_of_next() const { return static_cast<uint32_t>(entries_.size()); }

  std::string bytes_;
  std::vector<Entry> entries_;
};

}  // namespace sorvane::sweep
