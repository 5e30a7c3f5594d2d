#include "presets/scene_file.h"

#include "base/text.h"
#include "presets/checks.h"
#include "presets/load.h"
#include "presets/scene_store.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::presets {
namespace {

using json::Status;

constexpr std::string_view kUnreadable = "Fichier de scène illisible";
constexpr std::size_t kClashNameChars = 49;

struct SceneBody {
  std::string name;
  std::string game;
  std::vector<Rule> rules;
};
BOOST_DESCRIBE_STRUCT(SceneBody, (), (name, game, rules))

struct SceneFile {
  std::string format;
  std::uint32_t version = 0;
  SceneBody scene;
};
BOOST_DESCRIBE_STRUCT(SceneFile, (), (format, version, scene))

constexpr std::string_view kBodyRequired[] = {"name", "game"};
constexpr std::string_view kFileRequired[] = {"format", "version", "scene"};
json::RecordForm json_record_form(json::MapTag, const SceneBody*) { return {kBodyRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const SceneFile*) { return {kFileRequired, {}}; }

std::optional<SceneFile> read_scene_file(std::string_view text) {
  auto file = json::read_document<SceneFile>(text, {.max_depth = kMaxSceneFileDepth});
  if (!file) return std::nullopt;
  return std::move(*file);
}

// Leaves out the overlay actions whose overlay this PC does not have, and the sounds it cannot
// play; one note for each.
void adapt_to_this_pc(const SceneStore& store, Rule& rule, std::vector<std::string>& notes) {
  const auto before = rule.actions.size();
  std::erase_if(rule.actions, [&](const ActionRef& action) {
    if (action.game != "overlay") return false;
    auto id = check_overlay_action(action);
    return !id || !overlay_exists(store, *id);
  });
  if (rule.actions.size() != before) {
    notes.push_back(fmt::format("« {} » : action « Lancer l'overlay » retirée (overlay absent de ce PC).", rule.name));
  }

  if (!rule.sound) return;
  if (!std::holds_alternative<GiftExact>(rule.trigger) && !std::holds_alternative<Follow>(rule.trigger)) {
    notes.push_back(
        fmt::format("Son de « {} » retiré : seuls les déclencheurs cadeau précis et follow jouent un son.", rule.name));
  } else if (auto checked = check_rule_sound(*rule.sound); !checked) {
    notes.push_back(fmt::format("Son de « {} » retiré : {}", rule.name, checked.error()));
  } else if (!sound_exists(store, rule.sound->file)) {
    notes.push_back(fmt::format(
        "Son de « {} » retiré : ce son n'est pas sur ce PC (importez-le puis choisissez-le à nouveau).", rule.name));
  } else {
    return;
  }
  rule.sound.reset();
}

}  // namespace

std::expected<ImportedPreset, std::string> import_scene_file(SceneStore& store, std::string_view text,
                                                             const Clock* clock) {
  std::optional<SceneFile> file = read_scene_file(text);
  if (!file || file->format != kSceneFileFormat || file->version != 1) return std::unexpected(std::string(kUnreadable));

  auto name = check_scene_name(file->scene.name);
  if (!name) return std::unexpected(std::move(name.error()));
  const std::string& game = file->scene.game;
  std::optional<ActionIds> known = game_action_ids(store, game);
  if (!known) return std::unexpected(fmt::format("Jeu inconnu : {}", game));

  const ActionIds none;
  const KnownActionIds sets{*known, none};
  auto catalog = store.replaced_catalogs().find(game);
  std::vector<std::string> notes;
  for (Rule& rule : file->scene.rules) {
    if (catalog != store.replaced_catalogs().end()) {
      for (ActionRef& action : rule.actions) {
        if (action.game != game) continue;
        if (auto replaced = resolve_replaced_action(catalog->second.actions, action.action_id, action.params)) {
          action.action_id = std::move(replaced->action_id);
          action.params = std::move(replaced->params);
        }
      }
    }
    rule.id = new_uuid();
    // A rule that did not read travels as it was stored; one that the file itself holds
    // switched on makes the file unreadable, as any other value that does not read.
    if (rule.unread) {
      if (!says_switched_off(*rule.unread)) return std::unexpected(std::string(kUnreadable));
      notes.push_back(fmt::format("« {} » : gardé désactivé, cette version ne sait pas le lire ({}).", rule.name,
                                  unread_reason(*rule.unread)));
      continue;
    }
    rule.name = sanitize_text(rule.name, SIZE_MAX);
    // A rule the exporting PC kept switched off because the checks refuse it comes in the same
    // way: what an export writes, the import takes.
    if (auto checked = check_rule_trigger(game, rule, &sets); !checked) {
      if (rule.enabled) return std::unexpected(std::move(checked.error()));
      notes.push_back(fmt::format("« {} » : gardé désactivé ({}).", rule.name, checked.error()));
    }
    adapt_to_this_pc(store, rule, notes);
  }

  Preset preset{.id = new_uuid(),
                .name = std::move(*name),
                .game = game,
                .rules = std::move(file->scene.rules),
                .created_at_ms = creation_time_ms(clock)};
  return store.change([&](PresetsFile& scenes) -> std::expected<ImportedPreset, std::string> {
    const bool clash = std::any_of(scenes.presets.begin(), scenes.presets.end(),
                                   [&](const Preset& scene) { return scene.name == preset.name; });
    if (clash) preset.name = std::string(first_chars(preset.name, kClashNameChars)) + " (importée)";
    scenes.presets.push_back(preset);
    return ImportedPreset{preset, notes};
  });
}

}  // namespace trovalen::presets
