#include "overlay_store/settings_feeds.h"

#include "overlay_store/internal/settings_feeds_tables.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace trovalen::overlay_store {
namespace {

// Whether every byte is an ASCII letter or digit or one of `extra`.
bool is_ascii_word(std::string_view text, std::string_view extra) noexcept {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

// Whether the text has `min` to `max` characters, each a letter or digit of any script or one
// of the ASCII `extra`.
bool is_alphanumeric_text(std::string_view text, std::size_t min, std::size_t max, std::string_view extra) {
  std::size_t count = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    const bool numeric = (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
    const bool allowed = c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || numeric ||
                                    (c < 0x80 && extra.find(static_cast<char>(c)) != std::string_view::npos));
    if (!allowed || ++count > max) return false;
  }
  return count >= min;
}

}  // namespace

// ---- Links --------------------------------------------------------------------------------------

json::Status LinkList::read(json::MapTag, const Json& json, std::vector<RuleLink>& out) {
  out.clear();
  const auto* array = json.if_array();
  if (!array) return {};
  for (const Json& element : *array) {
    RuleLink link;
    if (!from_json_value(json::MapTag{}, element, link)) continue;
    if (is_link_id(link.rule_id) && is_link_id(link.scene_id)) out.push_back(std::move(link));
  }
  return {};
}

// ---- Alerts -------------------------------------------------------------------------------------

std::string_view default_alert_text(AlertType type) {
  static constexpr std::array<std::string_view, 4> kTexts = {
      "{pseudo} a envoy\xC3\xA9 {cadeau}\xC2\xA0\xC3\x97{nombre}", "{pseudo} vous suit !",
      "{pseudo} s'est abonn\xC3\xA9 !", "{pseudo} a partag\xC3\xA9 le live !"};
  return kTexts[static_cast<std::size_t>(type)];
}

void SettingsTable<AlertsSettings>::finish(AlertsSettings& record) {
  const std::array<std::pair<AlertTypeSettings*, AlertType>, 4> types = {{{&record.gift, AlertType::gift},
                                                                          {&record.follow, AlertType::follow},
                                                                          {&record.subscribe, AlertType::subscribe},
                                                                          {&record.share, AlertType::share}}};
  for (auto [settings, type] : types) {
    normalize_record(*settings);
    settings->text = sanitize_text(settings->text, 120);
    if (trim_white_space(settings->text).empty()) settings->text = default_alert_text(type);
  }
}

AlertsSettings normalize_alerts_settings(AlertsSettings settings) {
  normalize_record(settings);
  return settings;
}

AlertsSettings legacy_alert_gift_settings(std::optional<std::uint64_t> duration_s,
                                          std::optional<std::uint64_t> min_diamonds) {
  constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  AlertsSettings settings;
  settings.follow.enabled = false;
  settings.subscribe.enabled = false;
  if (duration_s) settings.gift.duration_s = static_cast<std::uint32_t>(std::min(*duration_s, kMax32));
  if (min_diamonds) settings.min_diamonds = static_cast<std::uint32_t>(std::min(*min_diamonds, kMax32));
  return normalize_alerts_settings(std::move(settings));
}

void migrate_alert_gift_settings(Json& settings) {
  std::optional<std::uint64_t> duration_s;
  std::optional<std::uint64_t> min_diamonds;
  if (const auto* object = settings.if_object()) {
    auto whole = [&](std::string_view key, std::optional<std::uint64_t>& out) {
      std::uint64_t value = 0;
      if (const Json* stored = object->if_contains(key); stored && json::read_value(*stored, value)) out = value;
    };
    whole("duration_s", duration_s);
    whole("min_diamonds", min_diamonds);
  }
  settings = sorted_by_key(write_record(legacy_alert_gift_settings(duration_s, min_diamonds)));
}

// ---- Tap card -----------------------------------------------------------------------------------

std::vector<std::uint64_t> bounded_milestones(std::vector<std::uint64_t> milestones) {
  std::erase_if(milestones, [](std::uint64_t value) { return value < 1 || value > 1'000'000'000; });
  std::sort(milestones.begin(), milestones.end());
  milestones.erase(std::unique(milestones.begin(), milestones.end()), milestones.end());
  if (milestones.size() > 20) milestones.resize(20);
  return milestones;
}

// ---- Goal bar -----------------------------------------------------------------------------------

std::string goal_metric_text(const GoalMetric& metric) {
  static constexpr std::array<std::string_view, 4> kNames = {"likes", "diamonds", "follows", "shares"};
  if (metric.tag == GoalMetric::Tag::gift) return "gift:" + std::to_string(metric.gift_id);
  return std::string(kNames[static_cast<std::size_t>(metric.tag)]);
}

Json to_json_value(json::MapTag, const GoalMetric& metric) { return Json(goal_metric_text(metric)); }

json::Status from_json_value(json::MapTag, const Json& json, GoalMetric& out) {
  const auto* string = json.if_string();
  if (!string) return std::unexpected(json::kind_mismatch("un texte", json));
  const std::string_view text(string->data(), string->size());
  static constexpr std::array<std::string_view, 4> kNames = {"likes", "diamonds", "follows", "shares"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (text == kNames[i]) {
      out = GoalMetric{static_cast<GoalMetric::Tag>(i), 0};
      return {};
    }
  }
  constexpr std::string_view kGift = "gift:";
  if (text.starts_with(kGift) && text.size() > kGift.size() && text.size() <= kGift.size() + 20) {
    const std::string_view digits = text.substr(kGift.size());
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (all_digits && error == std::errc() && end == digits.data() + digits.size() && id != 0) {
      out = GoalMetric{GoalMetric::Tag::gift, id};
      return {};
    }
  }
  return std::unexpected(json::MapError{"objectif inconnu : " + std::string(text), {}});
}

void rule::Paliers::apply(std::vector<std::uint64_t>& values) {
  for (auto& value : values) value = std::clamp<std::uint64_t>(value, 1, 1'000'000'000);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() > 10) values.resize(10);
}

void SettingsTable<GoalSettings>::finish(GoalSettings& record) {
  if (record.on_reach != GoalOnReach::paliers) return;
  if (record.paliers.empty()) record.paliers.push_back(record.target);
  record.target = record.paliers.front();
}

json::Status NumberList::read(json::MapTag, const Json& json, std::vector<std::uint64_t>& out) {
  out.clear();
  if (const auto* array = json.if_array()) {
    for (const Json& element : *array) {
      std::uint64_t value = 0;
      if (json::read_value(element, value)) out.push_back(value);
    }
  }
  return {};
}

// ---- Win counter --------------------------------------------------------------------------------

bool is_action_name(std::string_view text) noexcept {
  return !text.empty() && text.size() <= 80 && is_ascii_word(text, "-_./:");
}

std::optional<WinAction> normalize_win_action(std::optional<WinAction> action) {
  if (!action || !is_action_name(action->game) || !is_action_name(action->action_id)) return std::nullopt;
  if (!is_action_name(action->param)) action->param.clear();
  return action;
}

std::vector<WinGift> bounded_win_gifts(const std::vector<WinGift>& gifts) {
  constexpr std::size_t kMaxGifts = 40;
  std::vector<WinGift> kept;
  for (const WinGift& gift : gifts) {
    if (gift.gift_id == 0 || gift.value == 0) continue;
    if (kept.size() >= kMaxGifts) break;
    const std::uint64_t value = std::min<std::uint64_t>(gift.value, 1'000'000);
    auto same = std::find_if(kept.begin(), kept.end(),
                             [&](const WinGift& k) { return k.gift_id == gift.gift_id && k.side == gift.side; });
    if (same != kept.end()) {
      same->value = value;
    } else {
      kept.push_back(WinGift{gift.gift_id, gift.side, value});
    }
  }
  return kept;
}

void rule::HiddenIds::apply(std::vector<std::uint64_t>& ids) {
  std::vector<std::uint64_t> kept;
  for (std::uint64_t id : ids) {
    if (kept.size() >= 100) break;
    if (id != 0 && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
  }
  ids = std::move(kept);
}

void rule::SceneId::apply(std::string& scene) {
  if (scene.size() > 64 || !is_ascii_word(scene, "-_.:")) scene.clear();
}

// ---- Valorant -----------------------------------------------------------------------------------

void normalize_riot_id(std::string& name, std::string& tag) {
  name = std::string(trim_white_space(name));
  std::string_view trimmed_tag = trim_white_space(tag);
  while (trimmed_tag.starts_with('#')) trimmed_tag.remove_prefix(1);
  tag = std::string(trimmed_tag);
  if (!is_alphanumeric_text(name, 3, 16, " ._-") || !is_alphanumeric_text(tag, 3, 5, "")) {
    name.clear();
    tag.clear();
  }
}

// ---- Timer --------------------------------------------------------------------------------------

Json to_json_value(json::MapTag, const GiftTime& entry) {
  return boost::json::object{
      {"gift_id", entry.gift_id}, {"gift_name", entry.gift_name}, {"seconds", Decimal::write(entry.seconds)}};
}

json::Status from_json_value(json::MapTag, const Json& json, GiftTime& out) {
  GiftTime entry;
  json::Status status;
  if (const auto* array = json.if_array()) {
    if (array->size() != 3) return std::unexpected(json::MapError{"liste de 3 valeurs attendue", {}});
    status = json::read_value((*array)[0], entry.gift_id);
    if (status) status = json::read_value((*array)[1], entry.gift_name);
    if (status) status = json::read_value((*array)[2], entry.seconds);
  } else if (const auto* object = json.if_object()) {
    const json::MapTag generic;
    status = json::read_member(generic, *object, "gift_id", entry.gift_id, json::Presence::required);
    if (status) status = json::read_member(generic, *object, "gift_name", entry.gift_name);
    if (status) status = json::read_member(generic, *object, "seconds", entry.seconds, json::Presence::required);
  } else {
    return std::unexpected(json::kind_mismatch("un objet", json));
  }
  if (status) out = std::move(entry);
  return status;
}

double bounded_seconds(double seconds, double max) {
  if (!std::isfinite(seconds)) return 0;
  return std::round(std::clamp(seconds, 0.0, max) * 100) / 100;
}

void rule::GiftTimes::apply(std::vector<GiftTime>& entries) {
  std::vector<GiftTime> kept;
  for (GiftTime& entry : entries) {
    if (kept.size() >= 40) break;
    const auto same_id = [&](const GiftTime& k) { return k.gift_id == entry.gift_id; };
    if (entry.gift_id == 0 || std::any_of(kept.begin(), kept.end(), same_id)) continue;
    entry.seconds = bounded_seconds(entry.seconds, 3600);
    entry.gift_name = sanitize_text(entry.gift_name, 40);
    kept.push_back(std::move(entry));
  }
  entries = std::move(kept);
}

std::optional<std::string> normalize_hex_id(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || text.size() > 40) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; }))
    return std::nullopt;
  if (text.find_first_not_of('-') == std::string_view::npos) return std::nullopt;
  return ascii_lower(text);
}

bool is_media_item_path(std::string_view text) noexcept {
  constexpr std::string_view kPrefix = "/o/media/m-";
  if (!text.starts_with(kPrefix)) return false;
  text.remove_prefix(kPrefix.size());
  if (text.size() < 17 || text[16] != '.') return false;
  if (!std::all_of(text.begin(), text.begin() + 16,
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  const std::string_view extension = text.substr(17);
  return extension == "png" || extension == "jpg" || extension == "gif" || extension == "webp";
}

}  // namespace trovalen::overlay_store
