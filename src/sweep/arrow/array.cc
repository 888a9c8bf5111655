/*
 * Builds checked Array values for the four column types. Each public maker works out how many
 * bytes its values buffer must hold and passes that to make_array, which rejects a negative length
 * or a short values or validity buffer, counts nulls in the validity bitmap and drops a bitmap
 * without nulls. make_utf8_array also checks the offsets buffer and uses its last offset as the
 * needed value bytes.
 */
#include "sweep/arrow/array.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "sweep/arrow/error.h"

namespace sorvane::arrow {
namespace {

// An absent buffer counts as zero bytes, so any nonzero need fails.
uint64_t buffer_size(const BufferPtr& buffer) { return buffer ? buffer->size() : 0; }

// Bytes for `count` items of `width` bytes; saturates, since a length beyond
// memory must fail the size check rather than wrap around.
uint64_t bytes_for(int64_t count, uint64_t width) {
  // Zero or negative counts need nothing; a negative length is rejected by the caller's own check.
  if (count <= 0) return 0;
  const auto n = static_cast<uint64_t>(count);
  // 3 items of 8 bytes give 24; a count above UINT64_MAX / width gives UINT64_MAX, which no buffer
  // holds.
  return n > UINT64_MAX / width ? UINT64_MAX : n * width;
}

std::string too_small(Type type, std::string_view buffer, uint64_t need, uint64_t have) {
  return std::string(type_name(type)) + " array of " + std::string(buffer) + " needs " + std::to_string(need) +
         " bytes, the buffer holds " + std::to_string(have);
}

// Nulls among the first `length` bits of the bitmap.
int64_t count_nulls(const uint8_t* bits, uint64_t length) {
  uint64_t valid = 0;
  uint64_t i = 0;
  // Whole 64-bit words go through popcount, read with memcpy so the address need not be aligned; i
  // + 64 <= length keeps each word inside bitmap_bytes(length). For length 70, one word covers
  // bits 0 to 63 and bits 64 to 69 are read singly.
  for (; i + 64 <= length; i += 64) {
    uint64_t word;
    std::memcpy(&word, bits + i / 8, sizeof word);
    valid += static_cast<uint64_t>(std::popcount(word));
  }
  for (; i < length; ++i) valid += bitmap_bit(bits, i);
  return static_cast<int64_t>(length - valid);
}

Result<ArrayPtr> make_array(Type type, int64_t length, BufferPtr offsets, BufferPtr values, BufferPtr validity,
                            uint64_t value_bytes) {
  if (length < 0) return invalid_argument_error(std::string(type_name(type)) + " array of negative length");
  const auto n = static_cast<uint64_t>(length);
  // The values buffer is checked before the validity bitmap, so a short values buffer is the error
  // reported when both are short.
  if (buffer_size(values) < value_bytes) {
    return invalid_argument_error(too_small(type, "values", value_bytes, buffer_size(values)));
  }
  int64_t null_count = 0;
  if (validity) {
    if (validity->size() < bitmap_bytes(n)) {
      return invalid_argument_error(too_small(type, "validity", bitmap_bytes(n), validity->size()));
    }
    // An empty array skips counting and so never reads a possibly null data pointer.
    null_count = n == 0 ? 0 : count_nulls(validity->data(), n);
    // A bitmap with every bit set is dropped, so arrays without nulls carry no validity.
    if (null_count == 0) validity.reset();
  }
  return std::make_shared<const Array>(type, length, null_count, std::move(validity), std::move(offsets),
                                       std::move(values));
}

}  // namespace

Result<ArrayPtr> make_utf8_array(int64_t length, BufferPtr offsets, BufferPtr values, BufferPtr validity) {
  if (length < 0) return invalid_argument_error("Utf8 array of negative length");
  // length + 1 offsets are needed; entries counts those after the first, e.g. 12 bytes for length
  // 3.
  const uint64_t entries = bytes_for(length, sizeof(int32_t));  // past the leading offset
  const uint64_t have = buffer_size(offsets);
  // Subtracting from have instead of adding to entries avoids overflow when entries saturated.
  if (have < sizeof(int32_t) || have - sizeof(int32_t) < entries) {
    return invalid_argument_error(too_small(Type::kUtf8, "offsets", entries + sizeof(int32_t), have));
  }
  int32_t first;
  int32_t last;
  std::memcpy(&first, offsets->data(), sizeof first);
  // The offset at index length; the size check above keeps it inside the buffer.
  std::memcpy(&last, offsets->data() + length * sizeof(int32_t), sizeof last);
  // Only the first and last offsets are read here.
  if (first < 0 || last < first) {
    return invalid_argument_error("Utf8 array offsets run from " + std::to_string(first) + " to " +
                                  std::to_string(last));
  }
  // last is the byte count the values must hold: offsets 0, 3, 5 need 5 bytes.
  return make_array(Type::kUtf8, length, std::move(offsets), std::move(values), std::move(validity),
                    static_cast<uint64_t>(last));
}

Result<ArrayPtr> make_int64_array(int64_t length, BufferPtr values, BufferPtr validity) {
  const uint64_t need = bytes_for(length, sizeof(int64_t));
  return make_array(Type::kInt64, length, nullptr, std::move(values), std::move(validity), need);
}

Result<ArrayPtr> make_float64_array(int64_t length, BufferPtr values, BufferPtr validity) {
  const uint64_t need = bytes_for(length, sizeof(double));
  return make_array(Type::kFloat64, length, nullptr, std::move(values), std::move(validity), need);
}

Result<ArrayPtr> make_boolean_array(int64_t length, BufferPtr bits, BufferPtr validity) {
  // Bits are packed, so 10 values need 2 bytes; a negative length passes 0 and make_array rejects
  // it.
  const uint64_t need = length < 0 ? 0 : bitmap_bytes(static_cast<uint64_t>(length));
  return make_array(Type::kBoolean, length, nullptr, std::move(bits), std::move(validity), need);
}

}  // namespace sorvane::arrow
