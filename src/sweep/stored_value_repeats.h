// Finds values of one document that are the same stored string as an
// earlier value. A document keeps each distinct attribute value once, so
// equal values read from it are views of the same bytes: comparing where a
// view points finds repeats without hashing or comparing contents. Views of
// different bytes are never taken for one value.
//
// Sharing a repeat only saves work, so the table is a small direct-mapped
// one: a value whose slot was taken over by another since is simply not
// found, and costs what any new value costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::sweep {

class StoredValueRepeats {
 public:
  // The index given with the last remembered view of these same bytes, if
  // any; otherwise remembers `index` for them.
  std::optional<size_t> find_or_add(std::string_view value, size_t index) {
    // Fibonacci hashing of the address; the top bits spread neighbours.
    const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value.data())) * 0x9E3779B97F4A7C15ULL;
    Slot& slot = slots_[static_cast<size_t>(h >> (64 - kSlotBits))];
    if (slot.data == value.data() && slot.length == value.size() && slot.data != nullptr) return slot.index;
    slot = {value.data(), value.size(), index};
    return std::nullopt;
  }

 private:
  static constexpr unsigned kSlotBits = 9;
  struct Slot {
    const char* data = nullptr;
    size_t length = 0;
    size_t index = 0;
  };
  std::array<Slot, size_t{1} << kSlotBits> slots_{};
};

}  // namespace sorvane::sweep
