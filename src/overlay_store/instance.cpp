#include "overlay_store/instance.h"

#include "base/text.h"
#include "overlay_store/internal/positional.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <array>

namespace trovalen::overlay_store {
namespace {

constexpr std::array<std::string_view, 2> kRequiredKeys = {"id", "kind"};
constexpr std::array<std::string_view, 8> kReprKeys = {"id",    "kind",     "name",       "design",
                                                       "style", "settings", "created_ms", "dv"};

// Designs 61 to 72 of the old numbering, in the current one.
constexpr std::array<std::uint8_t, 12> kRenumbered = {46, 41, 56, 48, 43, 58, 49, 54, 58, 43, 43, 54};

// The object under `key`, if any. (Indexing would make room for the key first, moving the
// members that other pointers see.)
boost::json::object* object_member(boost::json::object& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : found->value().if_object();
}

}  // namespace

json::RecordForm json_record_form(json::MapTag, const InstanceRepr*) { return {.required = kRequiredKeys}; }

std::expected<InstanceRepr, json::MapError> parse_instance_repr(const Json& value, json::MapTag tag) {
  return internal::read_object_or_positional<InstanceRepr>(value, tag, kReprKeys, 2, "liste de 2 à 8 valeurs attendue");
}

std::uint8_t current_design(std::uint8_t design, std::uint8_t design_version) {
  if (design_version < kDesignVersion && design >= 61 && design <= 72) return kRenumbered[design - 61];
  return design;
}

std::expected<OverlayInstance, std::string> instance_from_repr(InstanceRepr repr) {
  auto settings = parse_overlay_settings(repr.kind, repr.settings);
  if (!settings) return std::unexpected(std::move(settings.error()));
  OverlayInstance instance;
  instance.id = std::move(repr.id);
  instance.name = std::move(repr.name);
  instance.design = current_design(repr.design, repr.dv);
  instance.style = parse_overlay_style(repr.style);
  instance.settings = std::move(*settings);
  instance.created_ms = repr.created_ms;
  return instance;
}

Json write_overlay_instance(const OverlayInstance& instance) {
  return json::to_json(InstanceRepr{.id = instance.id,
                                    .kind = instance.kind(),
                                    .name = instance.name,
                                    .design = instance.design,
                                    .style = write_overlay_style(instance.style),
                                    .settings = serialize_overlay_settings(instance.settings),
                                    .created_ms = instance.created_ms,
                                    .dv = kDesignVersion});
}

Json write_overlay_instances(const std::vector<OverlayInstance>& instances) {
  boost::json::array array;
  array.reserve(instances.size());
  for (const auto& instance : instances) array.push_back(write_overlay_instance(instance));
  return array;
}

std::string new_overlay_id() {
  thread_local boost::uuids::random_generator generate;
  std::string hex;
  for (auto byte : generate()) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
    if (hex.size() >= 12) break;
  }
  return hex;
}

bool valid_stored_id(std::string_view id) {
  if (id.empty() || id.size() > 40) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

std::string overlay_instance_name(std::string_view proposed, OverlayKind kind) {
  std::string name = sanitize_text(proposed, kNameLimitChars);
  if (name.empty()) return std::string(default_instance_name(kind));
  return name;
}

OverlayInstance new_overlay_instance(OverlayKind kind, std::string_view name, std::uint64_t now_ms) {
  OverlayInstance instance;
  instance.id = new_overlay_id();
  instance.name = overlay_instance_name(name, kind);
  instance.settings = default_overlay_settings(kind);
  instance.created_ms = now_ms;
  return instance;
}

OverlayInstance normalize_overlay_instance(OverlayInstance instance) {
  instance.name = overlay_instance_name(instance.name, instance.kind());
  instance.settings = normalize_overlay_settings(std::move(instance.settings));
  if (instance.design < 1 || instance.design > kMaxDesign) instance.design = 1;
  return instance;
}

LeaderboardSettings default_board_settings(LeaderboardMetric metric) {
  LeaderboardSettings settings;
  settings.metric = metric;
  return settings;
}

std::vector<OverlayInstance> default_board_overlays(std::uint64_t now_ms) {
  struct Board {
    std::string_view id;
    std::string_view name;
    LeaderboardMetric metric;
  };
  constexpr std::array<Board, 3> kBoards = {Board{"gifteur", "Top gifteur", LeaderboardMetric::top_gift},
                                            Board{"combo", "Top combo", LeaderboardMetric::top_combo},
                                            Board{"tapoteurs", "Top tapoteurs", LeaderboardMetric::likes}};
  std::vector<OverlayInstance> boards;
  for (const Board& board : kBoards) {
    OverlayInstance instance;
    instance.id = board.id;
    instance.name = board.name;
    LeaderboardSettings settings = default_board_settings(board.metric);
    settings.titre = board.name;
    instance.settings = leaderboard_settings(std::move(settings));
    instance.created_ms = now_ms;
    boards.push_back(std::move(instance));
  }
  return boards;
}

Migration migrate_overlay_value(Json& value) {
  auto* object = value.if_object();
  if (!object) return Migration::unchanged;
  bool changed = false;
  auto points_to_diamonds = [&](boost::json::object& settings) {
    if (const Json* metric = settings.if_contains("metric"); metric && metric->is_string() && *metric == "points") {
      settings["metric"] = "diamonds";
      changed = true;
    }
  };
  if (const auto* kind = object->if_contains("kind"); kind && kind->is_string()) {
    const std::string_view name = kind->get_string();
    auto* settings = object_member(*object, "settings");
    if (name == "audio" || name == "score_card") return Migration::drop;
    if (name == "goal_bar" && settings) points_to_diamonds(*settings);
    if (name == "alert_gift") {
      (*object)["kind"] = "alerts";
      Json& stored = (*object)["settings"];
      migrate_alert_gift_settings(stored);
      changed = true;
    }
    if (name == "leaderboard" && settings) {
      // Two alternating metrics became the board's metric and a second, optional one.
      const Json* mode = settings->if_contains("mode");
      const Json* alterne = settings->if_contains("alterne");
      if (mode && *mode == "alterne" && alterne && alterne->is_array() && !alterne->get_array().empty()) {
        (*settings)["metric"] = alterne->get_array().front();
      }
      for (std::string_view key : {"mode", "alterne", "alterne_s"}) changed = settings->erase(key) > 0 || changed;
      points_to_diamonds(*settings);
    }
  }
  if (auto* style = object_member(*object, "style")) {
    if (const Json* shadow = style->if_contains("shadow")) {
      const Json removed = *shadow;
      style->erase("shadow");
      // A shadow mode the look cannot read gives way to the boolean, as the look's reader does.
      const Json* mode = style->if_contains("shadow_mode");
      const bool mode_reads = mode && mode->is_string() && enum_from_name<ShadowMode>(mode->get_string());
      if (!mode_reads && removed.is_bool()) {
        (*style)["shadow_mode"] = removed.get_bool() ? "soft" : "none";
      }
      changed = true;
    }
  }
  return changed ? Migration::changed : Migration::unchanged;
}

}  // namespace trovalen::overlay_store
