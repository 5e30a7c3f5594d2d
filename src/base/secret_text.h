// A text that must never be printed by accident (an API key): it has no stream output, formats
// as a mask, and the store mapping writes it as null. Read it on purpose with reveal().
#pragma once

#include "base/json_mapping.h"

#include <fmt/format.h>

#include <string>
#include <utility>

namespace trovalen {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string value) : value_(std::move(value)) {}

  const std::string& reveal() const { return value_; }
  bool empty() const { return value_.empty(); }

  friend bool operator==(const SecretText&, const SecretText&) = default;

 private:
  std::string value_;
};

// Written as null: a record never serialises its secret. Read from a text, so that an older file
// that still holds one can hand it over to the secret store.
inline json::Json to_json_value(json::MapTag, const SecretText&) { return nullptr; }
json::Status from_json_value(json::MapTag, const json::Json& value, SecretText& out);

}  // namespace trovalen

template <>
struct fmt::formatter<trovalen::SecretText> : fmt::formatter<std::string_view> {
  auto format(const trovalen::SecretText&, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format("[masqué]", ctx);
  }
};
