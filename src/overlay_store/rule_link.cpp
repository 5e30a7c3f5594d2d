#include "overlay_store/rule_link.h"

#include <algorithm>
#include <array>

namespace trovalen::overlay_store {

namespace {
constexpr std::array<std::string_view, 2> kLinkKeys = {"rule_id", "scene_id"};
}  // namespace

bool is_link_id(std::string_view id) noexcept {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::expected<RuleLink, json::MapError> parse_rule_link(const Json& value) {
  boost::json::object positional;
  const boost::json::object* object = value.if_object();
  if (const auto* array = value.if_array()) {
    if (array->size() != kLinkKeys.size()) return std::unexpected(json::MapError{"liste de 2 valeurs attendue", {}});
    for (std::size_t i = 0; i < array->size(); ++i) positional.emplace(kLinkKeys[i], (*array)[i]);
    object = &positional;
  }
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  RuleLink link;
  auto status = json::read_member(json::MapTag{}, *object, kLinkKeys[0], link.rule_id, json::Presence::required);
  if (status)
    status = json::read_member(json::MapTag{}, *object, kLinkKeys[1], link.scene_id, json::Presence::required);
  if (!status) return std::unexpected(std::move(status.error()));
  return link;
}

std::optional<RuleLink> read_rule_link(const Json& value) {
  auto link = parse_rule_link(value);
  if (!link || !is_link_id(link->rule_id) || !is_link_id(link->scene_id)) return std::nullopt;
  return std::move(*link);
}

Json to_json_value(json::MapTag, const RuleLink& link) {
  return boost::json::object{{kLinkKeys[0], link.rule_id}, {kLinkKeys[1], link.scene_id}};
}

json::Status from_json_value(json::MapTag, const Json& json, RuleLink& out) {
  auto link = parse_rule_link(json);
  if (!link) return std::unexpected(std::move(link.error()));
  out = std::move(*link);
  return {};
}

std::vector<RuleLink> bounded_links(std::vector<RuleLink> links, std::size_t limit) {
  std::vector<RuleLink> kept;
  for (auto& link : links) {
    if (kept.size() >= limit) break;
    if (!is_link_id(link.rule_id) || !is_link_id(link.scene_id)) continue;
    if (std::find(kept.begin(), kept.end(), link) != kept.end()) continue;
    kept.push_back(std::move(link));
  }
  return kept;
}

}  // namespace trovalen::overlay_store
