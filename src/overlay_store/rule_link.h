// A scene rule that an overlay event runs (a goal reached, a wheel's result, a battle won…):
// stored as an object of the two ids or, in older files, as an array of them.
#pragma once

#include "base/json_mapping.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

using json::Json;

struct RuleLink {
  std::string rule_id;
  std::string scene_id;
  friend bool operator==(const RuleLink&, const RuleLink&) = default;
};

// Whether an id may name a rule or a scene in a link: 1 to 64 bytes, each an ASCII letter or
// digit, "-" or "_".
[[nodiscard]] bool is_link_id(std::string_view id) noexcept;

// The link in a stored value: an object of both ids as texts (other keys ignored) or an array of
// the two in order; the error says what is missing or of the wrong kind. The ids are not checked.
[[nodiscard]] std::expected<RuleLink, json::MapError> parse_rule_link(const Json& value);

// The link in a stored value when it reads and both its ids are link ids; none otherwise.
[[nodiscard]] std::optional<RuleLink> read_rule_link(const Json& value);

// The JSON mapping of a link (read as `parse_rule_link` reads it).
Json to_json_value(json::MapTag, const RuleLink& link);
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& json, RuleLink& out);

// The links whose ids are both link ids, without repeats, at most `limit`, in order.
[[nodiscard]] std::vector<RuleLink> bounded_links(std::vector<RuleLink> links, std::size_t limit);

}  // namespace trovalen::overlay_store
