#include "overlay_store/settings_games.h"

#include "audio/media_library.h"
#include "base/text.h"
#include "overlay_store/internal/settings_games_tables.h"
#include "presets/checks.h"

#include <algorithm>

namespace trovalen::overlay_store {
namespace {

// The colours a plain wheel's cases take by position when they have no valid one of their own;
// also the colours of the default wheel.
constexpr std::array<std::string_view, 6> kWheelPalette = {"#f59e0b", "#ef4444", "#10b981",
                                                           "#3b82f6", "#a855f7", "#64748b"};

}  // namespace

// ---- Links and sounds -------------------------------------------------------------------------------

Json LenientLink::write(const std::optional<RuleLink>& link) {
  if (!link) return nullptr;
  return to_json_value(json::MapTag{}, *link);
}

Json OptionalSound::write(const std::optional<RuleSound>& sound) {
  if (!sound) return nullptr;
  return json::to_json(*sound);
}

json::Status OptionalSound::read(json::MapTag, const Json& json, std::optional<RuleSound>& out) {
  if (json.is_null()) {
    out.reset();
    return {};
  }
  RuleSound sound;
  if (auto status = json::read_value(json, sound); !status) return status;
  out = std::move(sound);
  return {};
}

void rule::Link::apply(std::optional<RuleLink>& link) {
  if (link && !(is_link_id(link->rule_id) && is_link_id(link->scene_id))) link.reset();
}

// ---- Hearts and media ---------------------------------------------------------------------------------

void rule::HeartColors::apply(std::vector<std::string>& colors) {
  std::vector<std::string> kept;
  for (const auto& color : colors) {
    if (kept.size() == kMaxHeartColors) break;
    if (auto normalized = normalize_color(color)) kept.push_back(std::move(*normalized));
  }
  colors = std::move(kept);
}

void rule::LibraryMedia::apply(std::optional<std::string>& media) {
  if (media && !audio::is_library_media_name(*media)) media.reset();
}

// ---- Wheel -------------------------------------------------------------------------------------------------

WheelSegment new_wheel_segment(std::string_view text, std::string_view color, std::optional<WheelTeam> team) {
  WheelSegment segment;
  segment.text = text;
  segment.color = color;
  segment.team = team;
  return segment;
}

std::vector<WheelSegment> default_wheel_segments() {
  constexpr std::array<std::string_view, 6> kTexts = {"Bonus", "Perdu", "x2", "Rejoue", "Cadeau", "Rien"};
  std::vector<WheelSegment> segments;
  for (std::size_t i = 0; i < kTexts.size(); ++i) segments.push_back(new_wheel_segment(kTexts[i], kWheelPalette[i]));
  return segments;
}

std::string_view team_color(WheelTeam team) {
  constexpr std::array<std::string_view, 3> kColors = {"#3b82f6", "#ec4899", "#a855f7"};
  return kColors[static_cast<std::size_t>(team)];
}

std::string_view team_label(WheelTeam team) {
  constexpr std::array<std::string_view, 3> kLabels = {"Loup", "Louve", "Mixte"};
  return kLabels[static_cast<std::size_t>(team)];
}

WheelSettings default_wheel_settings() { return WheelSettings{}; }

WheelSettings default_loup_louve_settings() {
  using enum WheelTeam;
  WheelSettings settings;
  settings.segments.clear();
  for (WheelTeam team : {loup, louve, loup, louve, mixte, loup, louve, mixte}) {
    settings.segments.push_back(new_wheel_segment(team_label(team), team_color(team), team));
  }
  return settings;
}

WheelSettings normalize_wheel_settings(WheelSettings settings, bool loup_louve) {
  normalize_record(settings);
  auto& segments = settings.segments;
  if (segments.size() > kMaxWheelSegments) segments.resize(kMaxWheelSegments);
  if (segments.size() < kMinWheelSegments) {
    const auto defaults = loup_louve ? default_loup_louve_settings().segments : default_wheel_segments();
    while (segments.size() < kMinWheelSegments) segments.push_back(defaults[segments.size() % defaults.size()]);
  }
  for (std::size_t k = 0; k < segments.size(); ++k) {
    auto& segment = segments[k];
    normalize_record(segment);
    std::string fallback_text;
    if (loup_louve) {
      if (!segment.team) segment.team = k % 2 == 0 ? WheelTeam::loup : WheelTeam::louve;
      segment.color = team_color(*segment.team);
      fallback_text = team_label(*segment.team);
    } else {
      segment.team.reset();
      segment.color = normalize_color(segment.color).value_or(std::string(kWheelPalette[k % kWheelPalette.size()]));
      fallback_text = "Case " + std::to_string(k + 1);
    }
    segment.text = sanitize_text(segment.text, 30);
    if (segment.text.empty()) segment.text = std::move(fallback_text);
  }
  return settings;
}

// ---- Slot machine ----------------------------------------------------------------------------------------

std::vector<SlotSymbol> default_slot_symbols() {
  return {
      {"\xF0\x9F\x8D\x92", 30},          // cherries
      {"\xF0\x9F\x8D\x8B", 25},          // lemon
      {"\xF0\x9F\x94\x94", 20},          // bell
      {"\xE2\xAD\x90", 12},              // star
      {"\xF0\x9F\x92\x8E", 8},           // gem
      {"7\xEF\xB8\x8F\xE2\x83\xA3", 5},  // keycap seven
  };
}

void rule::SlotSymbols::apply(std::vector<SlotSymbol>& symbols) {
  const auto defaults = default_slot_symbols();
  if (symbols.size() > kMaxSlotSymbols) symbols.resize(kMaxSlotSymbols);
  while (symbols.size() < kMinSlotSymbols) symbols.push_back(defaults[symbols.size()]);
  for (std::size_t k = 0; k < symbols.size(); ++k) {
    auto& symbol = symbols[k];
    symbol.symbol = sanitize_text(symbol.symbol, 12);
    // The default row gives its text only: the weight stays the one stored.
    if (symbol.symbol.empty()) symbol.symbol = defaults[k % defaults.size()].symbol;
    rule::OneTo<100>::apply(symbol.weight);
  }
}

// ---- Battle ----------------------------------------------------------------------------------------------

BattleTeam default_battle_team(std::size_t side) {
  if (side == 0) return {"Rouge", "#ef4444", 5655, std::nullopt};
  return {"Bleu", "#3b82f6", 5269, std::nullopt};
}

void rule::BattleTeams::apply(std::array<BattleTeam, 2>& teams) {
  for (std::size_t side = 0; side < teams.size(); ++side) {
    auto& team = teams[side];
    const BattleTeam builtin = default_battle_team(side);
    team.name = sanitize_text(team.name, 24);
    if (team.name.empty()) team.name = builtin.name;
    team.color = normalize_color(team.color).value_or(builtin.color);
    rule::Link::apply(team.link);
  }
}

}  // namespace trovalen::overlay_store
