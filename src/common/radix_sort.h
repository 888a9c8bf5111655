// Least-significant-digit radix sort over byte digits: for the index sorts
// that finish a document, where a comparison sort loses most of its time to
// mispredicted branches.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace sorvane {

// Sorts items[0, n) by a key of `Digits` bytes, where digit_of(item, d) is
// byte d of the item's key, d = 0 the least significant. Stable. `scratch`
// holds n items. A digit that every item shares costs no pass.
template <size_t Digits, class T, class DigitOf>
void radix_sort(T* items, T* scratch, size_t n, DigitOf digit_of) {
  if (n < 2) return;
  std::array<std::array<uint32_t, 256>, Digits> counts{};
  for (size_t i = 0; i < n; ++i) {
    for (size_t d = 0; d < Digits; ++d) ++counts[d][digit_of(items[i], d)];
  }
  T* from = items;
  T* to = scratch;
  for (size_t d = 0; d < Digits; ++d) {
    std::array<uint32_t, 256>& next = counts[d];
    if (next[digit_of(from[0], d)] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : next) {
      uint32_t count = c;
      c = sum;
      sum += count;
    }
    for (size_t i = 0; i < n; ++i) to[next[digit_of(from[i], d)]++] = from[i];
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

}  // namespace sorvane
