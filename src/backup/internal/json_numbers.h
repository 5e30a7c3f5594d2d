// Reading the whole numbers of the backup files (state and manifests) by their width.
#pragma once

#include "base/json.h"

#include <cstdint>
#include <optional>

namespace trovalen::backup::internal {

// A whole number from 0 to 2^64 - 1; nothing for another kind, a fraction or a negative number.
inline std::optional<std::uint64_t> unsigned_of(const json::Json* value) {
  if (!value) return std::nullopt;
  if (value->is_uint64()) return value->get_uint64();
  if (value->is_int64() && value->get_int64() >= 0) return static_cast<std::uint64_t>(value->get_int64());
  return std::nullopt;
}

// A whole number that fits a signed 64-bit value, written without a fraction.
inline std::optional<std::int64_t> signed_of(const json::Json* value) {
  if (!value || value->is_double()) return std::nullopt;
  return json::whole_int64(value);
}

}  // namespace trovalen::backup::internal
