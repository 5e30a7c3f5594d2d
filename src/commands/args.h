// Reading a command's arguments: each parameter comes from the key that is its name in
// camelCase ("giftId", "gapMs"); keys that no parameter reads play no part.
#pragma once

#include "base/json_mapping.h"
#include "commands/command_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace trovalen::commands {

// The required argument `key`; a missing key or a value of the wrong kind fails the call
// before the command does anything.
template <class T>
T arg(const boost::json::object& args, std::string_view key) {
  const Json* value = args.if_contains(key);
  if (!value) throw ArgumentError::missing_key(std::string(key));
  auto read = json::read_json<T>(*value);
  if (!read) throw ArgumentError(std::string(key), read.error());
  return std::move(*read);
}

// An optional argument: missing or null gives nothing.
template <class T>
std::optional<T> opt_arg(const boost::json::object& args, std::string_view key) {
  const Json* value = args.if_contains(key);
  if (!value || value->is_null()) return std::nullopt;
  auto read = json::read_json<T>(*value);
  if (!read) throw ArgumentError(std::string(key), read.error());
  return std::move(*read);
}

}  // namespace trovalen::commands
