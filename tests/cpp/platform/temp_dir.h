// A fresh directory per test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "platform/io_error.h"

namespace sorvane::platform::testing {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvane_platform_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The path of a file of the directory, first written to hold `text`.
  std::string file_holding(const std::string& name, std::string_view text) const;

 private:
  std::string path_;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The file's bytes, read without the layer under test.
inline Bytes contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_contents(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string TempDir::file_holding(const std::string& name, std::string_view text) const {
  std::string path = file(name);
  write_contents(path, text);
  return path;
}

inline ::testing::AssertionResult fails_with(const Status& status, IoErrorKind kind) {
  if (status.ok()) return ::testing::AssertionFailure() << "succeeded";
  if (io_error_kind(status) != kind) {
    return ::testing::AssertionFailure() << "failed otherwise: " << status.message();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace sorvane::platform::testing
