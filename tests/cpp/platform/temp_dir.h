// A fresh directory per test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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
    // Test programs run side by side: a random name, created only if new.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("sorvane_platform_" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
    }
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
