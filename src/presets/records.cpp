#include "presets/records.h"

#include "presets/internal/document.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace trovalen::presets {
namespace {

namespace bj = boost::json;
using internal::plain;
using internal::read_field;
using internal::ReadPlace;
using json::MapError;
using json::Status;

constexpr std::array<std::string_view, 8> kTriggerKinds = {
    "gift_exact", "gift_any", "gift_threshold", "like_threshold", "follow", "share", "subscribe", "comment_command"};
constexpr std::array<std::string_view, 3> kCountModes = {"repeat", "scale", "once"};

template <std::size_t N>
MapError no_such_value(std::string_view found, const std::array<std::string_view, N>& expected) {
  std::string list;
  for (std::string_view name : expected) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return MapError{fmt::format("valeur inconnue \"{}\", attendu l'une de : {}", found, list), {}};
}

Status object_of(const Json& value, const bj::object*& out) {
  out = value.if_object();
  if (out == nullptr) return std::unexpected(json::kind_mismatch("objet", value));
  return {};
}

template <class T, class Read>
Status read_list(const Json& value, const ReadPlace& place, std::vector<T>& out, Read&& read) {
  const auto* array = value.if_array();
  if (array == nullptr) return std::unexpected(json::kind_mismatch("liste", value));
  std::vector<T> items;
  items.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    T item{};
    if (Status status = read((*array)[i], place.index(i), item); !status) {
      status.error().in_index(i);
      return status;
    }
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

// ---- Reading ---------------------------------------------------------------------------------

Status read_overlay(const Json& value, const ReadPlace&, std::optional<SceneOverlay>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  out = SceneOverlay{*object};
  return {};
}

Status read_trigger(const Json& value, const ReadPlace& place, Trigger& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  std::string kind;
  if (Status status = read_field(*object, place, "kind", true, kind, plain); !status) return status;
  auto found = std::find(kTriggerKinds.begin(), kTriggerKinds.end(), kind);
  if (found == kTriggerKinds.end()) return std::unexpected(no_such_value(kind, kTriggerKinds).in_key("kind"));

  Status status;
  switch (found - kTriggerKinds.begin()) {
    case 0: {
      GiftExact gift;
      status = read_field(*object, place, "gift_id", false, gift.gift_id, plain);
      if (status) status = read_field(*object, place, "gift_name", false, gift.gift_name, plain);
      out = std::move(gift);
      break;
    }
    case 1: out = GiftAny{}; break;
    case 2: {
      GiftThreshold threshold;
      status = read_field(*object, place, "min_diamonds", true, threshold.min_diamonds, plain);
      out = threshold;
      break;
    }
    case 3: {
      LikeThreshold threshold;
      status = read_field(*object, place, "every_n", true, threshold.every_n, plain);
      out = threshold;
      break;
    }
    case 4: out = Follow{}; break;
    case 5: out = Share{}; break;
    case 6: out = Subscribe{}; break;
    default: {
      CommentCommand command;
      status = read_field(*object, place, "pattern", true, command.pattern, plain);
      out = std::move(command);
      break;
    }
  }
  return status;
}

Status read_count_mode(const Json& value, CountMode& out) {
  const auto* text = value.if_string();
  if (text == nullptr) return std::unexpected(json::kind_mismatch("texte", value));
  std::string_view name(text->data(), text->size());
  auto found = std::find(kCountModes.begin(), kCountModes.end(), name);
  if (found == kCountModes.end()) return std::unexpected(no_such_value(name, kCountModes));
  out = static_cast<CountMode>(found - kCountModes.begin());
  return {};
}

Status read_options(const Json& value, const ReadPlace& place, RuleOptions& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  RuleOptions options;
  Status status = read_field(*object, place, "cooldown_ms", true, options.cooldown_ms, plain);
  if (status) status = read_field(*object, place, "per_user_cooldown_ms", true, options.per_user_cooldown_ms, plain);
  if (status) {
    status = read_field(*object, place, "count_mode", true, options.count_mode,
                        [](const Json& v, const ReadPlace&, CountMode& mode) { return read_count_mode(v, mode); });
  }
  if (status) status = read_field(*object, place, "follow_once_per_zeza", false, options.follow_once_per_zeza, plain);
  if (status) out = options;
  return status;
}

// Any number, rounded half away from zero and clamped to 0..100.
Status read_volume(const Json& value, std::uint8_t& out) {
  double volume = 0;
  if (Status status = json::read_value(value, volume); !status) return status;
  if (!std::isfinite(volume)) return std::unexpected(MapError{"volume invalide", {}});
  out = static_cast<std::uint8_t>(std::clamp(std::round(volume), 0.0, 100.0));
  return {};
}

// A sound is always read as a generic value: a key given twice inside it took its last value.
Status read_sound(const Json& value, RuleSound& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  const ReadPlace place;
  RuleSound sound;
  Status status = read_field(*object, place, "file", true, sound.file, plain);
  if (status) status = read_field(*object, place, "start_ms", false, sound.start_ms, plain);
  if (status) status = read_field(*object, place, "end_ms", false, sound.end_ms, plain);
  if (status) {
    status = read_field(*object, place, "volume", false, sound.volume,
                        [](const Json& v, const ReadPlace&, std::uint8_t& volume) { return read_volume(v, volume); });
  }
  if (status) out = std::move(sound);
  return status;
}

Status read_action(const Json& value, const ReadPlace& place, ActionRef& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  ActionRef action;
  Status status = read_field(*object, place, "game", true, action.game, plain);
  if (status) status = read_field(*object, place, "action_id", true, action.action_id, plain);
  if (status) status = read_field(*object, place, "params", true, action.params, plain);
  if (!status) return status;
  action.params = sorted_params(action.params);
  out = std::move(action);
  return {};
}

Status read_rule(const Json& value, const ReadPlace& place, Rule& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  Rule rule;
  Status status = read_field(*object, place, "id", true, rule.id, plain);
  if (status) status = read_field(*object, place, "name", true, rule.name, plain);
  if (status) status = read_field(*object, place, "enabled", true, rule.enabled, plain);
  if (status) status = read_field(*object, place, "trigger", true, rule.trigger, read_trigger);
  if (status) {
    status = read_field(*object, place, "actions", true, rule.actions,
                        [](const Json& v, const ReadPlace& p, std::vector<ActionRef>& actions) {
                          return read_list(v, p, actions, read_action);
                        });
  }
  if (status) status = read_field(*object, place, "options", true, rule.options, read_options);
  // A sound that does not read is dropped; the rule still reads.
  if (status) {
    status = read_field(*object, place, "sound", false, rule.sound,
                        [](const Json& v, const ReadPlace&, std::optional<RuleSound>& sound) -> Status {
                          RuleSound read;
                          if (read_sound(v, read)) {
                            sound = std::move(read);
                          } else {
                            sound.reset();
                          }
                          return {};
                        });
  }
  if (status) out = std::move(rule);
  return status;
}

Status read_preset(const Json& value, const ReadPlace& place, Preset& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  Preset preset;
  Status status = read_field(*object, place, "id", true, preset.id, plain);
  if (status) status = read_field(*object, place, "name", true, preset.name, plain);
  if (status) status = read_field(*object, place, "game", true, preset.game, plain);
  if (status) status = read_field(*object, place, "rules", true, preset.rules, internal::read_rule_list);
  if (status) status = read_field(*object, place, "created_at_ms", false, preset.created_at_ms, plain);
  if (status) status = read_field(*object, place, "overlay", false, preset.overlay, read_overlay);
  if (status) out = std::move(preset);
  return status;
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

// ---- Internal readers --------------------------------------------------------------------------

namespace internal {

Status read_action_value(const Json& value, ActionRef& out) { return read_action(value, ReadPlace(), out); }

Status read_rule_list(const Json& value, const ReadPlace& place, std::vector<Rule>& out) {
  return read_list(value, place, out, read_rule);
}

Status read_presets_value(const Json& value, const ReadPlace& place, PresetsFile& out) {
  const bj::object* object = nullptr;
  if (Status status = object_of(value, object); !status) return status;
  PresetsFile file;
  Status status = read_field(*object, place, "version", false, file.version, plain);
  if (status) status = read_field(*object, place, "active", false, file.active, plain);
  if (status) {
    status = read_field(*object, place, "presets", false, file.presets,
                        [](const Json& v, const ReadPlace& p, std::vector<Preset>& presets) {
                          return read_list(v, p, presets, read_preset);
                        });
  }
  if (status) out = std::move(file);
  return status;
}

}  // namespace internal

// ---- Text forms --------------------------------------------------------------------------------

std::expected<PresetsFile, std::string> read_presets_file(std::string_view text) {
  auto document = internal::parse_document(text, json::kMaxDepth);
  if (!document) return std::unexpected(std::move(document.error()));
  PresetsFile file;
  if (Status status = internal::read_presets_value(document->value, ReadPlace(&document->repeated), file); !status) {
    return std::unexpected(status.error().to_string());
  }
  return file;
}

std::string write_presets_file(const PresetsFile& file) { return json::to_pretty(json::to_json(file)); }

std::expected<std::vector<Rule>, std::string> read_rules(const Json& value) {
  std::vector<Rule> rules;
  if (Status status = internal::read_rule_list(value, ReadPlace(), rules); !status) {
    return std::unexpected(status.error().to_string());
  }
  return rules;
}

std::expected<RuleSound, std::string> read_rule_sound(const Json& value) {
  RuleSound sound;
  if (Status status = read_sound(value, sound); !status) return std::unexpected(status.error().to_string());
  return sound;
}

// ---- Mapping hooks -----------------------------------------------------------------------------

Json to_json_value(json::MapTag, const SceneOverlay& overlay) { return overlay.fields; }

Json to_json_value(json::MapTag, const Trigger& trigger) {
  bj::object out;
  out.emplace("kind", trigger_kind(trigger));
  std::visit(
      [&](const auto& variant) {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, GiftExact>) {
          out.emplace("gift_id", json::to_json(variant.gift_id));
          out.emplace("gift_name", json::to_json(variant.gift_name));
        } else if constexpr (std::is_same_v<T, GiftThreshold>) {
          out.emplace("min_diamonds", variant.min_diamonds);
        } else if constexpr (std::is_same_v<T, LikeThreshold>) {
          out.emplace("every_n", variant.every_n);
        } else if constexpr (std::is_same_v<T, CommentCommand>) {
          out.emplace("pattern", variant.pattern);
        }
      },
      trigger);
  return out;
}

Json to_json_value(json::MapTag, CountMode mode) { return Json(kCountModes[static_cast<std::size_t>(mode)]); }

Json to_json_value(json::MapTag, const RuleOptions& options) {
  bj::object out;
  out.emplace("cooldown_ms", options.cooldown_ms);
  out.emplace("per_user_cooldown_ms", options.per_user_cooldown_ms);
  out.emplace("count_mode", json::to_json(options.count_mode));
  if (options.follow_once_per_zeza) out.emplace("follow_once_per_zeza", true);
  return out;
}

Json to_json_value(json::MapTag, const RuleSound& sound) {
  bj::object out;
  out.emplace("file", sound.file);
  out.emplace("start_ms", sound.start_ms);
  out.emplace("end_ms", json::to_json(sound.end_ms));
  out.emplace("volume", static_cast<std::uint64_t>(sound.volume));
  return out;
}

Json to_json_value(json::MapTag, const Rule& rule) {
  bj::object out;
  out.emplace("id", rule.id);
  out.emplace("name", rule.name);
  out.emplace("enabled", rule.enabled);
  out.emplace("trigger", json::to_json(rule.trigger));
  out.emplace("actions", json::to_json(rule.actions));
  out.emplace("options", json::to_json(rule.options));
  if (rule.sound) out.emplace("sound", json::to_json(*rule.sound));
  return out;
}

Json to_json_value(json::MapTag, const Preset& preset) {
  bj::object out;
  out.emplace("id", preset.id);
  out.emplace("name", preset.name);
  out.emplace("game", preset.game);
  out.emplace("rules", json::to_json(preset.rules));
  out.emplace("created_at_ms", preset.created_at_ms);
  if (preset.overlay) out.emplace("overlay", json::to_json(*preset.overlay));
  return out;
}

Json to_json_value(json::MapTag, const PresetsFile& file) {
  bj::object out;
  out.emplace("version", file.version);
  out.emplace("active", json::to_json(file.active));
  out.emplace("presets", json::to_json(file.presets));
  return out;
}

Json to_json_value(json::MapTag, const ImportedPreset& imported) {
  Json out = json::to_json(imported.preset);
  if (!imported.notes.empty()) out.get_object().emplace("notes", json::to_json(imported.notes));
  return out;
}

Status from_json_value(json::MapTag, const Json& value, Trigger& out) { return read_trigger(value, ReadPlace(), out); }
Status from_json_value(json::MapTag, const Json& value, CountMode& out) { return read_count_mode(value, out); }
Status from_json_value(json::MapTag, const Json& value, RuleOptions& out) {
  return read_options(value, ReadPlace(), out);
}
Status from_json_value(json::MapTag, const Json& value, RuleSound& out) { return read_sound(value, out); }
Status from_json_value(json::MapTag, const Json& value, Rule& out) { return read_rule(value, ReadPlace(), out); }
Status from_json_value(json::MapTag, const Json& value, Preset& out) { return read_preset(value, ReadPlace(), out); }
Status from_json_value(json::MapTag, const Json& value, PresetsFile& out) {
  return internal::read_presets_value(value, ReadPlace(), out);
}

}  // namespace trovalen::presets

namespace trovalen {

json::Json to_json_value(json::MapTag, const ActionRef& action) {
  boost::json::object out;
  out.emplace("game", action.game);
  out.emplace("action_id", action.action_id);
  out.emplace("params", presets::sorted_params(action.params));
  return out;
}

json::Status from_json_value(json::MapTag, const json::Json& value, ActionRef& out) {
  return presets::internal::read_action_value(value, out);
}

}  // namespace trovalen
