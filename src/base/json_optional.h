// An optional figure as a JSON value: the value, or null when there is none (the pages' and the
// files' form of a figure that may be missing).
#pragma once

#include "base/json.h"

#include <optional>

namespace trovalen::json {

template <class T>
[[nodiscard]] Json optional_json(const std::optional<T>& value) {
  if (!value) return nullptr;
  return Json(*value);
}

}  // namespace trovalen::json
