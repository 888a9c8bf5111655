/*
 * Bounds-checked readers for the relative vectors and archived strings described in rel_layout.h;
 * a position that would leave the buffer ends in invariant_failed naming the field's offset rather
 * than in a read.
 */
#include "archive/rel_layout.h"

#include <string>

#include "common/invariant.h"

namespace sorvane::archive {
namespace {

[[noreturn]] void outside(size_t field) {
  invariant_failed("archived item at " + std::to_string(field) + " points outside its checked range");
}

}  // namespace

void misaligned_array(size_t field) {
  invariant_failed("archived array at " + std::to_string(field) + " is not aligned for its elements");
}

ArrayAt checked_array_at(std::span<const uint8_t> bytes, size_t field, size_t element_size) {
  // The 16-byte vector must fit before it is loaded; comparing against size minus field cannot
  // wrap the way field plus 16 could.
  if (field > bytes.size() || bytes.size() - field < kRelVectorSize) outside(field);
  RelVector v = load_rel_vector(bytes.data() + field);
  uint64_t start;
  uint64_t size;
  if (!offset_by(field, v.distance, bytes.size(), &start) ||
      __builtin_mul_overflow(v.count, uint64_t{element_size}, &size) || size > bytes.size() - start) {
    outside(field);
  }
  return {static_cast<size_t>(start), v.count};
}

std::string_view checked_string_at(std::span<const uint8_t> bytes, size_t field) {
  if (field > bytes.size() || bytes.size() - field < kArchivedStringSize) outside(field);
  const uint8_t* p = bytes.data() + field;
  ArchivedStringForm s = load_archived_string(p);
  // Inline text begins at the field itself and is at most 16 bytes long.
  if (!s.out_of_line) return {reinterpret_cast<const char*>(p), static_cast<size_t>(s.length)};
  uint64_t start;
  if (!offset_by(field, s.distance, bytes.size(), &start) || s.length > bytes.size() - start) outside(field);
  return {reinterpret_cast<const char*>(bytes.data() + start), static_cast<size_t>(s.length)};
}

}  // namespace sorvane::archive
