// The in-place rewrite of code points as UTF-8 must agree with encoding them
// one by one into a separate buffer, and refuse exactly the units that have
// no UTF-8 form, whatever the mix of widths and where they fall.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "unicode/utf8.h"
#include "unicode/utf8_from_code_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input byte picks a unit: mostly ASCII, as pages are, with the
  // boundaries of every width and the refused ranges in reach.
  static const uint32_t kEdges[] = {0x7F,   0x80,   0x7FF,   0x800,    0xD7FF,   0xD800,
                                    0xDFFF, 0xE000, 0xFFFF,  0x10000,  0x10FFFF, 0x110000,
                                    0xFFFFFFFF, 0x4E2D, 0xE9, 0x1F600};
  std::vector<uint32_t> units;
  units.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    units.push_back(b < 0xF0 ? (b & 0x7F) : kEdges[b - 0xF0]);
  }
  std::string want;
  bool refused = false;
  for (uint32_t c : units) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > sorvane::unicode::kMaxCodePoint) refused = true;
    sorvane::unicode::append_utf8(static_cast<char32_t>(c), want);
  }
  using sorvane::unicode::AsciiSteps;
  for (AsciiSteps steps : {AsciiSteps::kBaseline, AsciiSteps::kAvx2}) {
    if (!sorvane::unicode::processor_runs(steps)) continue;
    std::vector<uint32_t> work = units;
    std::optional<size_t> bytes = sorvane::unicode::utf8_over_code_points(work.data(), work.size(), steps);
    if (bytes.has_value() == refused) std::abort();
    if (bytes && (*bytes != want.size() || std::memcmp(work.data(), want.data(), want.size()) != 0)) std::abort();
  }
  return 0;
}
