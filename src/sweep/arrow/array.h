// Immutable Arrow arrays over shared buffers. The constructors check the
// buffers' sizes against the length (never the bytes of a utf8 array as
// UTF-8: their producers guarantee that) and count the nulls once.
#pragma once

#include <cstdint>
#include <memory>

#include "common/result.h"
#include "sweep/arrow/buffer.h"
#include "sweep/arrow/data_type.h"

namespace sorvane::arrow {

class Array {
 public:
  Type type() const { return type_; }
  int64_t length() const { return length_; }
  int64_t null_count() const { return null_count_; }
  // Null when the array holds no null.
  const BufferPtr& validity() const { return validity_; }
  // utf8: the 32-bit offsets, length + 1 of them; null for the other types.
  const BufferPtr& offsets() const { return offsets_; }
  // utf8: the value bytes; int64 and float64: the values; boolean: the bits.
  const BufferPtr& values() const { return values_; }

  // Use the make_*_array functions, which check the buffers.
  Array(Type type, int64_t length, int64_t null_count, BufferPtr validity, BufferPtr offsets, BufferPtr values)
      : type_(type),
        length_(length),
        null_count_(null_count),
        validity_(std::move(validity)),
        offsets_(std::move(offsets)),
        values_(std::move(values)) {}

 private:
  Type type_;
  int64_t length_;
  int64_t null_count_;
  BufferPtr validity_;
  BufferPtr offsets_;
  BufferPtr values_;
};

using ArrayPtr = std::shared_ptr<const Array>;

// A validity bitmap without any null is dropped: arrays without nulls carry none.
Result<ArrayPtr> make_utf8_array(int64_t length, BufferPtr offsets, BufferPtr values, BufferPtr validity);
Result<ArrayPtr> make_int64_array(int64_t length, BufferPtr values, BufferPtr validity);
Result<ArrayPtr> make_float64_array(int64_t length, BufferPtr values, BufferPtr validity);
Result<ArrayPtr> make_boolean_array(int64_t length, BufferPtr bits, BufferPtr validity);

}  // namespace sorvane::arrow
