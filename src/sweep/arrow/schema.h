// Fields and schemas, without metadata. A schema is built once and shared by
// every batch of a result and by every export of it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sweep/arrow/data_type.h"

namespace sorvane::arrow {

struct Field {
  std::string name;
  Type type;
  bool nullable;

  bool operator==(const Field&) const = default;
};

struct Schema {
  std::vector<Field> fields;

  bool operator==(const Schema&) const = default;
};

using SchemaPtr = std::shared_ptr<const Schema>;

inline SchemaPtr make_schema(std::vector<Field> fields) {
  return std::make_shared<const Schema>(Schema{std::move(fields)});
}

}  // namespace sorvane::arrow
