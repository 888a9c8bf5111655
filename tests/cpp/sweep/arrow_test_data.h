// Small arrays and batches for the export tests, built from buffers whose
// destruction is counted, so a test can tell exactly when the last owner let
// go of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/arrow/array.h"
#include "sweep/arrow/record_batch.h"

namespace sorvane::sweep::testing {

class CountingBuffer final : public arrow::Buffer {
 public:
  CountingBuffer(std::vector<uint8_t> bytes, std::atomic<int>* destroyed)
      : bytes_(std::move(bytes)), destroyed_(destroyed) {}
  ~CountingBuffer() override { destroyed_->fetch_add(1); }
  const uint8_t* data() const override { return bytes_.data(); }
  size_t size() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::atomic<int>* destroyed_;
};

template <class T>
arrow::BufferPtr counted(const std::vector<T>& values, std::atomic<int>* destroyed) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return std::make_shared<const CountingBuffer>(std::move(bytes), destroyed);
}

// A batch of ("name" utf8 not null, "n" int64 nullable) with three rows:
// ("a", 1), ("bc", null), ("", 3): four counted buffers.
inline arrow::RecordBatch small_batch(std::atomic<int>* destroyed) {
  arrow::SchemaPtr schema = arrow::make_schema({{"name", arrow::Type::kUtf8, false}, {"n", arrow::Type::kInt64, true}});
  auto names = arrow::make_utf8_array(3, counted<int32_t>({0, 1, 3, 3}, destroyed),
                                      counted<char>({'a', 'b', 'c'}, destroyed), nullptr);
  auto numbers = arrow::make_int64_array(3, counted<int64_t>({1, 0, 3}, destroyed),
                                         counted<uint8_t>({0b101}, destroyed));
  EXPECT_TRUE(names.ok());
  EXPECT_TRUE(numbers.ok());
  auto batch = arrow::RecordBatch::make(schema, {*names, *numbers}, 3);
  EXPECT_TRUE(batch.ok()) << batch.status().message();
  return std::move(batch).value();
}

inline constexpr int kSmallBatchBuffers = 4;

}  // namespace sorvane::sweep::testing
