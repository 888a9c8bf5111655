// A stack that keeps its first N entries inline and only then grows on the
// heap: most documents never nest deep enough to allocate.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace sorvane {

template <class T, size_t N>
class SmallStack {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved with memcpy");

 public:
  SmallStack() = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& top() { return data_[size_ - 1]; }
  const T& top() const { return data_[size_ - 1]; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

  void push(const T& value) {
    if (size_ == capacity_) grow();
    data_[size_++] = value;
  }
  void pop() { --size_; }

 private:
  void grow() {
    size_t new_capacity = capacity_ * 2;
    auto bigger = std::make_unique<T[]>(new_capacity);
    std::memcpy(bigger.get(), data_, size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = new_capacity;
  }

  T inline_[N];
  std::unique_ptr<T[]> heap_;
  // inline_ or heap_: one pointer, so that no access has to choose. The
  // stack is neither copied nor moved, so it never points into another one.
  T* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace sorvane
