#include "scene_board/bundles.h"

#include "base/json.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"
#include "scene_board/board_store.h"
#include "scene_board/view.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>

namespace trovalen::scene_board {

namespace bj = boost::json;

namespace {

std::string rule_reference(std::size_t position) { return fmt::format("r{}", position); }

// Each rule id to its position; of two rules that share an id, the later one.
std::map<std::string, std::size_t, std::less<>> rule_positions(const std::vector<presets::Rule>& rules) {
  std::map<std::string, std::size_t, std::less<>> positions;
  for (std::size_t i = 0; i < rules.size(); ++i) positions[rules[i].id] = i;
  return positions;
}

// The new scene's rule id a reference names; none when it names none.
std::optional<std::string> resolve(std::string_view reference, const std::vector<presets::Rule>& rules) {
  std::optional<std::uint64_t> index = rule_reference_index(reference);
  if (!index || *index >= rules.size()) return std::nullopt;
  return rules[static_cast<std::size_t>(*index)].id;
}

constexpr std::string_view kBoardNotTaken = "Overlay de la scène non repris ({}).";

}  // namespace

std::optional<std::uint64_t> rule_reference_index(std::string_view reference) {
  if (!reference.starts_with('r')) return std::nullopt;
  std::string_view digits = reference.substr(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

Json bundle_board_settings(const boards::SceneOverlay& settings, const std::vector<presets::Rule>& rules) {
  const auto positions = rule_positions(rules);
  Json written = json::to_json(settings);
  bj::object& object = written.as_object();
  object.erase("key");
  object.erase("win_id");
  bj::object items;
  for (const auto& [rule, card] : settings.items) {
    auto own = positions.find(rule);
    if (own == positions.end()) continue;
    Json value = json::to_json(card);
    bj::object& fields = value.as_object();
    fields.erase("image");
    if (const bj::value* second = fields.if_contains("gift2")) {
      auto other = second->is_string() ? positions.find(std::string_view(second->get_string())) : positions.end();
      if (other != positions.end()) {
        fields["gift2"] = rule_reference(other->second);
      } else {
        fields.erase("gift2");
      }
    }
    items[rule_reference(own->second)] = std::move(value);
  }
  object["items"] = std::move(items);
  return written;
}

std::expected<boards::SceneOverlay, std::string> read_bundle_board_settings(const Json& overlay,
                                                                            const std::vector<presets::Rule>& rules,
                                                                            std::string_view key) {
  const bj::object* given = overlay.if_object();
  if (!given) return std::unexpected(std::string("illisible"));
  bj::object object = *given;
  bj::object items;
  if (const bj::value* stored = object.if_contains("items"); stored && stored->is_object()) {
    std::vector<std::pair<std::string, bj::value>> sorted;
    for (const auto& member : stored->get_object()) sorted.emplace_back(std::string(member.key()), member.value());
    std::ranges::sort(sorted, {}, &std::pair<std::string, bj::value>::first);
    for (auto& [reference, card] : sorted) {
      std::optional<std::string> rule = resolve(reference, rules);
      if (!rule) continue;
      if (bj::object* fields = card.if_object()) {
        // Case pictures never travel: a name from a file is never kept as one of this board's.
        fields->erase("image");
        if (bj::value* second = fields->if_contains("gift2"); second && second->is_string()) {
          if (std::optional<std::string> other = resolve(std::string_view(second->get_string()), rules)) {
            *second = *other;
          } else {
            fields->erase("gift2");
          }
        }
      }
      items[*rule] = std::move(card);
    }
  }
  object["items"] = std::move(items);
  object["key"] = key;
  object.erase("win_id");
  auto read = json::from_json<boards::SceneOverlay>(Json(std::move(object)));
  if (!read) return std::unexpected(std::string("illisible"));
  read->key = std::string(key);
  return boards::normalize_board_settings(std::move(*read));
}

BoardBundles::BoardBundles(std::shared_ptr<presets::SceneStore> scenes, std::shared_ptr<presets::SceneBundles> base)
    : scenes_(std::move(scenes)), base_(std::move(base)) {}

std::expected<std::string, std::string> BoardBundles::export_scene_bundle(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  // One copy of the scene: its name, game, rules and board all come from it.
  presets::PresetsFile file = scenes_->presets_snapshot();
  auto scene = std::ranges::find(file.presets, scene_id, &presets::Preset::id);
  if (scene == file.presets.end()) return std::unexpected(std::string("Scène introuvable"));
  auto base = base_->export_scene_bundle(scene_id, creation);
  if (!base) return base;
  auto parsed = json::parse_strict(*base, {.max_depth = presets::kMaxSceneFileDepth});
  if (!parsed || !parsed->is_object()) return std::unexpected(std::string("Fichier de scène illisible"));
  bj::object document = std::move(parsed->as_object());
  bj::object body;
  body["name"] = scene->name;
  body["game"] = scene->game;
  body["rules"] = json::to_json(scene->rules);
  if (scene->overlay) {
    std::optional<boards::SceneOverlay> board = board_settings_of(*scene);
    if (board) body["overlay"] = bundle_board_settings(*board, scene->rules);
  }
  document["scene"] = std::move(body);
  // Every object of the document lists its members in byte order of their names.
  const Json sorted = presets::sorted_params(Json(std::move(document)));
  return presets::importable_scene_text(sorted.as_object());
}

std::vector<std::string> BoardBundles::import_scene_bundle(const presets::ImportedPreset& imported,
                                                           std::string_view text) {
  std::vector<std::string> notes = base_->import_scene_bundle(imported, text);
  // The scene import read the same text under the same depth limit; nothing deeper is walked.
  auto parsed = json::parse_strict(text, {.max_depth = presets::kMaxSceneFileDepth});
  if (!parsed || !parsed->is_object()) return notes;
  const bj::value* body = parsed->as_object().if_contains("scene");
  if (!body || !body->is_object()) return notes;
  if (const bj::value* overlay = body->as_object().if_contains("overlay"); overlay && overlay->is_object()) {
    const std::string& id = imported.preset.id;
    auto current = scene_board_settings(*scenes_, id);
    std::expected<void, std::string> taken;
    if (!current) {
      taken = std::unexpected(current.error());
    } else if (auto settings = read_bundle_board_settings(*overlay, imported.preset.rules, current->key); !settings) {
      taken = std::unexpected(settings.error());
    } else if (auto stored = update_preset_and_save(*scenes_, id, std::move(*settings)); !stored) {
      taken = std::unexpected(stored.error());
    }
    if (!taken) notes.push_back(fmt::format(fmt::runtime(kBoardNotTaken), taken.error()));
  }
  if (const bj::value* creation = body->as_object().if_contains("creation"); creation && creation->is_object()) {
    notes.push_back(
        "Création d'overlay de la scène non ajoutée (les créations ne voyagent pas encore avec les "
        "scènes).");
  }
  return notes;
}

}  // namespace trovalen::scene_board
