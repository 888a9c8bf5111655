// The four column types that leave this system as Arrow data.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvane::arrow {

enum class Type : uint8_t {
  kUtf8,     // 32-bit offsets, values, optional validity
  kInt64,    // values, optional validity
  kFloat64,  // values, optional validity
  kBoolean,  // bit-packed values, optional validity
};

// The type's format string in the C Data Interface. The texts are literals,
// so exported schemas may point at them for the life of the process.
constexpr const char* type_format(Type type) {
  switch (type) {
    case Type::kUtf8: return "u";
    case Type::kInt64: return "l";
    case Type::kFloat64: return "g";
    case Type::kBoolean: return "b";
  }
  return "";
}

// The name used in error messages.
constexpr std::string_view type_name(Type type) {
  switch (type) {
    case Type::kUtf8: return "Utf8";
    case Type::kInt64: return "Int64";
    case Type::kFloat64: return "Float64";
    case Type::kBoolean: return "Boolean";
  }
  return "";
}

// The struct format of a record batch exported as one array.
inline constexpr const char* kStructFormat = "+s";

}  // namespace sorvane::arrow
