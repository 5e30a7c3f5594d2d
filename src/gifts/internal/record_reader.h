// Reading the catalogue's JSON records: by key (unknown keys skipped, missing optional keys left
// at their defaults), or by position as an array of the values in field order, where only
// optional fields may be missing, at the end.
#pragma once

#include "base/json_mapping.h"

#include <functional>
#include <span>
#include <string_view>

namespace trovalen::gifts::internal {

struct FieldReader {
  std::string_view name;
  bool required = false;
  std::function<json::Status(const json::Json&)> read;
};

json::Status read_record(const json::Json& value, std::span<const FieldReader> fields);

// A reader that maps the value into `out` with the built-in mappings.
template <class T>
std::function<json::Status(const json::Json&)> into(T& out) {
  return [&out](const json::Json& value) { return json::read_value(value, out); };
}

}  // namespace trovalen::gifts::internal
