#include "presets/records.h"

#include <boost/describe/class.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace trovalen::presets {
namespace {

namespace bj = boost::json;
using json::MapError;
using json::Presence;
using json::Status;

constexpr std::array<std::string_view, 8> kTriggerKinds = {
    "gift_exact", "gift_any", "gift_threshold", "like_threshold", "follow", "share", "subscribe", "comment_command"};
constexpr std::array<std::string_view, 3> kCountModes = {"repeat", "scale", "once"};

template <std::size_t N>
MapError no_such_value(std::string_view found, const std::array<std::string_view, N>& expected) {
  return json::unknown_value(found, expected);
}

// Any number, rounded half away from zero and clamped to 0..100.
Status read_volume(const Json& value, std::uint8_t& out) {
  double volume = 0;
  if (Status status = json::read_value(value, volume); !status) return status;
  if (!std::isfinite(volume)) return std::unexpected(MapError{"volume invalide", {}});
  out = static_cast<std::uint8_t>(std::clamp(std::round(volume), 0.0, 100.0));
  return {};
}

// ---- Writing ---------------------------------------------------------------------------------

Json sorted_copy(const Json& value) {
  if (const auto* array = value.if_array()) {
    bj::array out;
    out.reserve(array->size());
    for (const Json& item : *array) out.push_back(sorted_copy(item));
    return out;
  }
  const auto* object = value.if_object();
  if (object == nullptr) return value;
  std::vector<const bj::key_value_pair*> members;
  members.reserve(object->size());
  for (const auto& member : *object) members.push_back(&member);
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
    return std::string_view(a->key().data(), a->key().size()) < std::string_view(b->key().data(), b->key().size());
  });
  bj::object out;
  out.reserve(members.size());
  for (const auto* member : members) out.emplace(member->key(), sorted_copy(member->value()));
  return out;
}

}  // namespace

// ---- SceneOverlay ------------------------------------------------------------------------------

std::string_view SceneOverlay::key() const {
  const Json* key = fields.if_contains("key");
  if (key == nullptr || !key->is_string()) return {};
  return std::string_view(key->get_string().data(), key->get_string().size());
}

void SceneOverlay::set_key(std::string_view key) { fields["key"] = bj::string(key); }

const boost::json::object* SceneOverlay::items() const {
  const Json* items = fields.if_contains("items");
  return items != nullptr ? items->if_object() : nullptr;
}

boost::json::object& SceneOverlay::items() {
  Json& items = fields["items"];
  if (!items.is_object()) items = bj::object();
  return items.get_object();
}

std::string_view trigger_kind(const Trigger& trigger) noexcept { return kTriggerKinds[trigger.index()]; }

Json sorted_params(const Json& value) { return sorted_copy(value); }

// ---- Text forms --------------------------------------------------------------------------------

std::expected<PresetsFile, std::string> read_presets_file(std::string_view text) {
  auto file = json::read_document<PresetsFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(*file);
}

std::string write_presets_file(const PresetsFile& file) {
  Json out = json::to_json(file);
  // A rule kept aside goes back to the file exactly as it was read (only an id the load had to
  // give it differs): switched off here, it stays as the version that wrote it left it, and the
  // next start reads it, and warns about it, the same way.
  bj::array& scenes = out.at("presets").as_array();
  for (std::size_t s = 0; s < file.presets.size(); ++s) {
    bj::array& rules = scenes.at(s).at("rules").as_array();
    for (std::size_t r = 0; r < file.presets[s].rules.size(); ++r) {
      const Rule& rule = file.presets[s].rules[r];
      if (rule.off_at_load && !rule.unread) rules.at(r).as_object()["enabled"] = true;
      if (!rule.unread) continue;
      bj::object stored = rule.unread->stored;
      const Json* id = stored.if_contains("id");
      if (id == nullptr || !id->is_string() || id->get_string() != rule.id) stored["id"] = rule.id;
      if (rule.unread->repeated_key) stored["enabled"] = false;
      rules.at(r) = std::move(stored);
    }
  }
  return json::to_pretty(out);
}

namespace {
void mark_for_pages(const Preset& scene, bj::object& out) {
  bj::array& rules = out.at("rules").as_array();
  for (std::size_t r = 0; r < scene.rules.size(); ++r) {
    const Rule& rule = scene.rules[r];
    if (rule.unread) {
      rules.at(r).as_object()[kKeptAsideKey] = unread_reason(*rule.unread);
    } else if (rule.off_at_load) {
      rules.at(r).as_object()[kOffAtLoadKey] = true;
    }
  }
}
}  // namespace

Json to_page_json(const Preset& scene) {
  Json out = json::to_json(scene);
  mark_for_pages(scene, out.as_object());
  return out;
}

Json to_page_json(const PresetsFile& file) {
  Json out = json::to_json(file);
  bj::array& scenes = out.at("presets").as_array();
  for (std::size_t s = 0; s < file.presets.size(); ++s) mark_for_pages(file.presets[s], scenes.at(s).as_object());
  return out;
}

std::expected<std::vector<Rule>, std::string> read_rules(const Json& value) {
  std::vector<Rule> rules;
  if (Status status = json::read_value(value, rules); !status) return std::unexpected(status.error().to_string());
  return rules;
}

std::expected<RuleSound, std::string> read_rule_sound(const Json& value) {
  RuleSound sound;
  if (Status status = json::read_value(value, sound); !status) return std::unexpected(status.error().to_string());
  return sound;
}

// ---- JSON forms --------------------------------------------------------------------------------

namespace {
constexpr std::string_view kMinDiamonds[] = {"min_diamonds"};
constexpr std::string_view kEveryN[] = {"every_n"};
constexpr std::string_view kPattern[] = {"pattern"};
constexpr std::string_view kOptionsRequired[] = {"cooldown_ms", "per_user_cooldown_ms", "count_mode"};
constexpr std::string_view kOptionsOmitted[] = {"follow_once_per_zeza"};
constexpr std::string_view kRuleRequired[] = {"id", "name", "enabled", "trigger", "actions", "options"};
constexpr std::string_view kRuleOmitted[] = {"sound"};
constexpr std::string_view kPresetRequired[] = {"id", "name", "game", "rules"};
constexpr std::string_view kPresetOmitted[] = {"overlay"};
}  // namespace

json::RecordForm json_record_form(json::MapTag, const GiftThreshold*) { return {kMinDiamonds, {}}; }
json::RecordForm json_record_form(json::MapTag, const LikeThreshold*) { return {kEveryN, {}}; }
json::RecordForm json_record_form(json::MapTag, const CommentCommand*) { return {kPattern, {}}; }
json::RecordForm json_record_form(json::MapTag, const RuleOptions*) { return {kOptionsRequired, kOptionsOmitted}; }
json::RecordForm json_record_form(json::MapTag, const Rule*) { return {kRuleRequired, kRuleOmitted}; }
json::RecordForm json_record_form(json::MapTag, const Preset*) { return {kPresetRequired, kPresetOmitted}; }

Json to_json_value(json::MapTag, const SceneOverlay& overlay) { return overlay.fields; }

Status from_json_value(json::MapTag, const Json& value, SceneOverlay& out) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::unexpected(json::kind_mismatch("un objet", value));
  out.fields = *object;
  return {};
}

Json to_json_value(json::MapTag, const Trigger& trigger) {
  return std::visit([&](const auto& record) { return json::to_tagged_json("kind", trigger_kind(trigger), record); },
                    trigger);
}

Status from_json_value(json::MapTag tag, const Json& value, Trigger& out) {
  auto kind = json::read_tag(tag, value, "kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto found = std::find(kTriggerKinds.begin(), kTriggerKinds.end(), *kind);
  if (found == kTriggerKinds.end()) return std::unexpected(no_such_value(*kind, kTriggerKinds).in_key("kind"));
  const auto read = [&]<class T>(T record) -> Status {
    Status status = json::read_value(tag, value, record);
    out = std::move(record);
    return status;
  };
  switch (found - kTriggerKinds.begin()) {
    case 0: return read(GiftExact{});
    case 1: return read(GiftAny{});
    case 2: return read(GiftThreshold{});
    case 3: return read(LikeThreshold{});
    case 4: return read(Follow{});
    case 5: return read(Share{});
    case 6: return read(Subscribe{});
    default: return read(CommentCommand{});
  }
}

Json to_json_value(json::MapTag, CountMode mode) { return Json(kCountModes[static_cast<std::size_t>(mode)]); }

Status from_json_value(json::MapTag, const Json& value, CountMode& out) {
  const auto* text = value.if_string();
  if (text == nullptr) return std::unexpected(json::kind_mismatch("un texte", value));
  std::string_view name(text->data(), text->size());
  auto found = std::find(kCountModes.begin(), kCountModes.end(), name);
  if (found == kCountModes.end()) return std::unexpected(no_such_value(name, kCountModes));
  out = static_cast<CountMode>(found - kCountModes.begin());
  return {};
}

Status from_json_value(json::MapTag, const Json& value, RuleSound& out) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::unexpected(json::kind_mismatch("un objet", value));
  const json::MapTag generic;
  RuleSound sound;
  Status status = json::read_member(generic, *object, "file", sound.file, Presence::required);
  if (status) status = json::read_member(generic, *object, "start_ms", sound.start_ms);
  if (status) status = json::read_member(generic, *object, "end_ms", sound.end_ms);
  if (const Json* volume = object->if_contains("volume"); status && volume != nullptr) {
    status = read_volume(*volume, sound.volume);
    if (!status) status.error().in_key("volume");
  }
  if (status) out = std::move(sound);
  return status;
}

Status from_json_value(json::MapTag, const Json& value, std::optional<RuleSound>& out) {
  RuleSound sound;
  if (json::read_value(value, sound)) {
    out = std::move(sound);
  } else {
    out.reset();
  }
  return {};
}

Json to_json_value(json::MapTag, const Rule& rule) {
  if (!rule.unread) return json::to_json_value<Rule>(json::MapTag{}, rule);
  bj::object out = rule.unread->stored;
  out["id"] = rule.id;
  out["enabled"] = false;
  return out;
}

Status from_json_value(json::MapTag tag, const Json& value, Rule& out) {
  Rule rule;
  Status status = json::from_json_value<Rule>(tag, value, rule);
  if (status) {
    out = std::move(rule);
    return {};
  }
  const auto* object = value.if_object();
  if (object == nullptr) return status;
  Rule kept;
  if (const Json* id = object->if_contains("id"); id != nullptr && id->is_string()) kept.id = id->get_string();
  if (const Json* name = object->if_contains("name"); name != nullptr && name->is_string()) {
    kept.name = name->get_string();
  }
  kept.enabled = false;
  kept.unread = UnreadRule{*object, std::move(status.error())};
  // Read again without the document's repeated keys: a rule that then reads had no other fault.
  Rule without_repeats;
  kept.unread->repeated_key =
      tag.step != nullptr && json::from_json_value<Rule>(json::MapTag{nullptr, tag.in_text}, value, without_repeats);
  out = std::move(kept);
  return {};
}

std::string unread_reason(const UnreadRule& unread) { return unread.why.to_string(); }

bool says_switched_off(const UnreadRule& unread) {
  const Json* enabled = unread.stored.if_contains("enabled");
  return enabled != nullptr && enabled->is_bool() && !enabled->get_bool();
}

bool operator==(const UnreadRule& a, const UnreadRule& b) {
  const auto without_own_members = [](bj::object object) {
    object.erase("id");
    object.erase("enabled");
    return object;
  };
  return without_own_members(a.stored) == without_own_members(b.stored);
}

Json to_json_value(json::MapTag, const ImportedPreset& imported) {
  Json out = json::to_json(imported.preset);
  if (!imported.notes.empty()) out.get_object().emplace("notes", json::to_json(imported.notes));
  return out;
}

}  // namespace trovalen::presets

namespace trovalen {

namespace {
// An action as a rule names it, its parameters sorted by name.
struct ActionRefForm {
  std::string game;
  std::string action_id;
  json::Json params;
};
BOOST_DESCRIBE_STRUCT(ActionRefForm, (), (game, action_id, params))
}  // namespace

json::Json to_json_value(json::MapTag, const ActionRef& action) {
  return json::to_json(ActionRefForm{action.game, action.action_id, presets::sorted_params(action.params)});
}

json::Status from_json_value(json::MapTag tag, const json::Json& value, ActionRef& out) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::unexpected(json::kind_mismatch("un objet", value));
  using json::Presence;
  ActionRef action;
  json::Status status = json::read_member(tag, *object, "game", action.game, Presence::required);
  if (status) status = json::read_member(tag, *object, "action_id", action.action_id, Presence::required);
  if (status) status = json::read_member(tag, *object, "params", action.params, Presence::required);
  if (!status) return status;
  action.params = presets::sorted_params(action.params);
  out = std::move(action);
  return {};
}

}  // namespace trovalen
