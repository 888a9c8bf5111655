// The values one document answers with, packed: their bytes in one buffer
// and a (offset, length) entry per value, so a document costs a few
// allocations instead of one per value, and so does freeing it.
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
  bool present(size_t i) const { return entries_[i].offset != kMissing; }
  // The bytes of value i; empty for a missing one.
  std::string_view view(size_t i) const {
    const Entry& e = entries_[i];
    if (e.offset == kMissing) return {};
    return std::string_view(bytes_).substr(e.offset, e.length);
  }
  std::optional<std::string_view> value(size_t i) const {
    if (!present(i)) return std::nullopt;
    return view(i);
  }

  void push(std::string_view value) {
    entries_.push_back({bytes_.size(), value.size()});
    bytes_.append(value);
  }
  void push_missing() { entries_.push_back({kMissing, 0}); }
  // Adds as one value what `write(std::string& out)` appends to `out`.
  template <class Write>
  void push_written(Write&& write) {
    size_t start = bytes_.size();
    write(bytes_);
    entries_.push_back({start, bytes_.size() - start});
  }

 private:
  static constexpr size_t kMissing = SIZE_MAX;
  struct Entry {
    size_t offset;
    size_t length;
  };
  std::string bytes_;
  std::vector<Entry> entries_;
};

}  // namespace sorvane::sweep
