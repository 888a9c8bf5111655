// Byte layout of the metadata table section. Written into files: none of
// these values may change.
//
// Section: the out-of-line name texts, zero bytes to 8, the names (archived
// strings), the type codes (one byte each, no padding before them), each
// column's arrays in field order, zero bytes to 8, the MetaColumn records,
// then the 48-byte root.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvane::archive {

// ---- root: three relative vectors ----
inline constexpr size_t kMetaNamesAt = 0;
inline constexpr size_t kMetaTypesAt = 16;
inline constexpr size_t kMetaColumnsAt = 32;

// ---- MetaColumn record (56 bytes, alignment 8) ----
inline constexpr size_t kMetaColumnSize = 56;
inline constexpr size_t kMetaColumnTagAt = 0;
// str: end offsets; int, float, bool: values.
inline constexpr size_t kMetaColumnFirstAt = 8;
// str: data bytes; int, float, bool: validity.
inline constexpr size_t kMetaColumnSecondAt = 24;
// str: validity; int, float, bool: zero.
inline constexpr size_t kMetaColumnThirdAt = 40;

inline constexpr uint8_t kMetaTagStr = 0;
inline constexpr uint8_t kMetaTagInt = 1;
inline constexpr uint8_t kMetaTagFloat = 2;
inline constexpr uint8_t kMetaTagBool = 3;
inline constexpr uint8_t kMetaMaxTag = 3;

// Size and alignment of one element of a column's first array, by tag.
struct MetaFirstArrayLayout {
  uint8_t element_size;
  uint8_t align;
};
inline constexpr MetaFirstArrayLayout kMetaFirstArrayLayouts[kMetaMaxTag + 1] = {
    {4, 4},  // str end offsets, unsigned 32-bit
    {8, 8},  // int values, signed 64-bit
    {8, 8},  // float values, 64-bit IEEE
    {1, 1},  // bool values, one byte
};

}  // namespace sorvane::archive
