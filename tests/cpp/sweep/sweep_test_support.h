// What the sweep engine and query tests share: the worker counts every
// sweep is run with, and archives and selectors made or failed in a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/mapped_archive.h"
#include "css/owned.h"
#include "sweep/packed_strings.h"

namespace sorvane::sweep::sweep_testing {

inline constexpr unsigned kWorkerCounts[] = {1, 2, 3, 8};

// The archive of `bytes`, or null after a failed expectation.
inline archive::ArchiveRef open_bytes(const std::vector<uint8_t>& bytes) {
  Result<archive::ArchiveRef> a = archive::open_archive_from_bytes(bytes);
  EXPECT_TRUE(a.ok()) << a.status().message();
  return a.ok() ? *a : nullptr;
}

inline css::OwnedSelector compile(std::string_view css) {
  Result<css::OwnedSelector> s = css::compile_owned_selector(css);
  EXPECT_TRUE(s.ok()) << s.status().message();
  return std::move(s).value();
}

// The values of `packed` one by one, to compare with what the select
// collectors give.
inline std::vector<std::optional<std::string>> unpacked_values(const PackedStrings& packed) {
  std::vector<std::optional<std::string>> out;
  for (size_t i = 0; i < packed.size(); ++i) {
    std::optional<std::string_view> v = packed.value(i);
    out.push_back(v ? std::optional<std::string>(*v) : std::nullopt);
  }
  return out;
}

// The texts of `packed`, every one of which must be present.
inline std::vector<std::string> unpacked_texts(const PackedStrings& packed) {
  std::vector<std::string> out;
  for (size_t i = 0; i < packed.size(); ++i) {
    EXPECT_TRUE(packed.present(i)) << i;
    out.emplace_back(packed.view(i));
  }
  return out;
}

}  // namespace sorvane::sweep::sweep_testing
