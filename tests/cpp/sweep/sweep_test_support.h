// What the sweep engine and query tests share: the worker counts every
// sweep is run with, and archives and selectors made or failed in a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/mapped_archive.h"
#include "css/owned.h"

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

}  // namespace sorvane::sweep::sweep_testing
