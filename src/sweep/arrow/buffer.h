// Immutable byte blocks shared by reference count. A column's buffers end up
// owned jointly by the record batches that hold them and by every exported
// C structure, whichever is released last and on whichever thread; the count
// is std::shared_ptr's atomic one, so no lock and no global is involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sorvane::arrow {

class Buffer {
 public:
  virtual ~Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // May be null when size() is 0.
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;

 protected:
  Buffer() = default;
};

using BufferPtr = std::shared_ptr<const Buffer>;

// A buffer that takes over a vector's storage without copying it.
template <class T>
class VectorBuffer final : public Buffer {
 public:
  explicit VectorBuffer(std::vector<T> values) : values_(std::move(values)) {}
  const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(values_.data()); }
  size_t size() const override { return values_.size() * sizeof(T); }

 private:
  std::vector<T> values_;
};

template <class T>
BufferPtr buffer_from_vector(std::vector<T> values) {
  return std::make_shared<const VectorBuffer<T>>(std::move(values));
}

// A buffer of a fixed size whose bytes start undefined, for a producer that
// writes every byte itself (several threads may write disjoint parts) before
// the buffer is shared. Not zeroed: a column is written once, not twice.
class WritableBuffer final : public Buffer {
 public:
  explicit WritableBuffer(size_t size)
      : bytes_(size == 0 ? nullptr : std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}
  const uint8_t* data() const override { return bytes_.get(); }
  size_t size() const override { return size_; }
  uint8_t* mutable_data() { return bytes_.get(); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

// Bit i of a bitmap is bit (i % 8) of byte (i / 8), least significant first.
inline bool bitmap_bit(const uint8_t* bits, uint64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }

inline constexpr uint64_t bitmap_bytes(uint64_t bit_count) { return (bit_count + 7) / 8; }

}  // namespace sorvane::arrow
