// The .html pages of the shared web corpus (SORVANE_CORPUS_DIR, which
// sorvane_add_test defines), for the tests that run over every page.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sorvane::test_corpus {

struct Page {
  std::string name;  // file name, for SCOPED_TRACE and archive keys
  std::string html;
};

// Sorted by file name, so a failure names the same page on every run; empty
// when the corpus is missing, which SORVANE_CORPUS_OR_SKIP turns into a skip
// on a developer's machine and a failure in CI.
inline std::vector<Page> html_pages() {
  namespace fs = std::filesystem;
  const fs::path dir = SORVANE_CORPUS_DIR;
  std::vector<Page> pages;
  if (!fs::is_directory(dir)) return pages;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    pages.push_back({entry.path().filename().string(), bytes.str()});
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
  return pages;
}

// CI sets CI; there the corpus is always laid beside the checkout, so its
// absence is a broken setup, not a reason to pass without running.
inline bool corpus_required() { return std::getenv("CI") != nullptr; }

}  // namespace sorvane::test_corpus

// Leaves the test body when `pages` is empty: a failure under CI, else a skip.
#define SORVANE_CORPUS_OR_SKIP(pages)                                   \
  if ((pages).empty()) {                                                \
    if (::sorvane::test_corpus::corpus_required()) {                    \
      FAIL() << "no corpus at " << SORVANE_CORPUS_DIR;                  \
    }                                                                   \
    GTEST_SKIP() << "no corpus at " << SORVANE_CORPUS_DIR;              \
  }
