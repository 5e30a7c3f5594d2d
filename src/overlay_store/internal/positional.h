// Records that older files store either as an object or as the array of their values in key
// order: the array reads as the object of the same values (without the document's place: an
// array cannot repeat a key).
#pragma once

#include "base/json_mapping.h"

#include <array>
#include <cstddef>
#include <expected>
#include <string_view>

namespace trovalen::overlay_store::internal {

// `value` as the record, from an object or from an array of `min_values` to all of `keys`' values;
// `count_error` says what a wrong number of values should be.
template <class Repr, std::size_t N>
std::expected<Repr, json::MapError> read_object_or_positional(const json::Json& value, json::MapTag tag,
                                                              const std::array<std::string_view, N>& keys,
                                                              std::size_t min_values, std::string_view count_error) {
  Repr repr;
  if (const auto* array = value.if_array()) {
    if (array->size() < min_values || array->size() > keys.size()) {
      return std::unexpected(json::MapError{std::string(count_error), {}});
    }
    boost::json::object object;
    for (std::size_t i = 0; i < array->size(); ++i) object.emplace(keys[i], (*array)[i]);
    if (auto status = json::read_value(json::Json(std::move(object)), repr); !status) {
      return std::unexpected(status.error());
    }
    return repr;
  }
  if (auto status = json::read_value(tag, value, repr); !status) return std::unexpected(status.error());
  return repr;
}

}  // namespace trovalen::overlay_store::internal
