// save_preset_rules: the rule editor hands back the whole rule list of one scene; either every
// rule passes the checks (or is a rule kept switched off, handed back as stored) and the list
// replaces the scene's rules, or nothing changes. Each rule leaves with an id no other rule of
// the scene holds.
#include "base/json_mapping.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "presets/checks.h"
#include "presets/internal/scene_change.h"
#include "presets/load.h"
#include "presets/scene_store.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::presets::internal {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;

constexpr std::string_view kOverlayGame = "overlay";

// What a scene may keep unchanged because its stored rules already use it: action ids its game's
// catalogue no longer lists, overlays that no longer exist here, and rules kept switched off.
struct StoredUse {
  std::string name;
  std::string game;
  ActionIds action_ids;
  std::set<std::string, std::less<>> launched_overlays;
  std::vector<Rule> switched_off;
};

std::expected<StoredUse, std::string> stored_use_of(const SceneStore& store, std::string_view scene_id) {
  const PresetsFile file = store.presets_snapshot();
  auto scene =
      std::find_if(file.presets.begin(), file.presets.end(), [&](const Preset& p) { return p.id == scene_id; });
  if (scene == file.presets.end()) return std::unexpected(std::string(kSceneNotFound));
  StoredUse use;
  use.name = scene->name;
  use.game = scene->game;
  for (const Rule& rule : scene->rules) {
    if (!rule.enabled) use.switched_off.push_back(rule);
    for (const ActionRef& action : rule.actions) {
      if (action.game == scene->game) use.action_ids.insert(action.action_id);
      if (action.game == kOverlayGame) {
        if (auto target = check_overlay_action(action)) use.launched_overlays.emplace(*target);
      }
    }
  }
  return use;
}

bool plays_sound(const Trigger& trigger) {
  return std::holds_alternative<GiftExact>(trigger) || std::holds_alternative<Follow>(trigger);
}

// A rule switched off and handed back exactly as it is stored: the start-up keeps a rule the
// checks refuse that way, for the streamer to mend or delete, and the rest of its scene can still
// be saved around it.
// A rule that did not read comes back as the page received it: its stored form, switched off.
// The stored rule it stands for, or null.
const Rule* kept_switched_off(const StoredUse& use, const Rule& rule) {
  if (rule.enabled || (rule.unread && !says_switched_off(*rule.unread))) return nullptr;
  auto same = std::find(use.switched_off.begin(), use.switched_off.end(), rule);
  return same == use.switched_off.end() ? nullptr : &*same;
}

// The reading error of the first rule of the list that does not read and that stands for no
// stored rule of the scene that did not read either: what the page sent is no rule at all.
std::optional<std::string> stray_unread_rule(const SceneStore& store, std::string_view scene_id,
                                             const std::vector<Rule>& rules) {
  const PresetsFile file = store.presets_snapshot();
  auto scene =
      std::find_if(file.presets.begin(), file.presets.end(), [&](const Preset& p) { return p.id == scene_id; });
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!rules[i].unread) continue;
    const bool stands_for_stored =
        scene != file.presets.end() && std::any_of(scene->rules.begin(), scene->rules.end(), [&](const Rule& stored) {
          return stored.unread && stored.id == rules[i].id;
        });
    if (stands_for_stored) continue;
    json::MapError error = rules[i].unread->why;
    return error.in_index(i).to_string();
  }
  return std::nullopt;
}

// Checks every rule, in order, and fills in what the rules may leave to the store (ids of their
// own, the sounds their trigger cannot play dropped); the message of the first failure otherwise.
std::expected<void, std::string> check_rules(const SceneStore& store, const StoredUse& use, std::vector<Rule>& rules) {
  const std::optional<ActionIds> accepted = game_action_ids(store, use.game);
  if (!accepted) return std::unexpected(std::string("Jeu introuvable"));
  const KnownActionIds known{*accepted, use.action_ids};
  for (Rule& rule : rules) {
    if (const Rule* stored = kept_switched_off(use, rule)) {
      // The file keeps an unread rule as it was read, not the switched-off form the page got.
      if (rule.unread) rule.unread->stored = stored->unread->stored;
      continue;
    }
    if (rule.unread) {
      return std::unexpected(fmt::format(
          "« {} » ne se lit pas dans cette version ({}) : il reste désactivé tel qu'il est enregistré ; supprimez-le "
          "ou refaites-le.",
          rule.name, unread_reason(*rule.unread)));
    }
    if (auto checked = check_rule_trigger(use.game, rule, &known); !checked) return checked;
    for (const ActionRef& action : rule.actions) {
      if (action.game != kOverlayGame) continue;
      auto target = check_overlay_action(action);
      if (!target) return std::unexpected(target.error());
      if (!use.launched_overlays.contains(*target) && !overlay_exists(store, *target)) {
        return std::unexpected(fmt::format("« {} » : l'overlay à lancer n'existe plus ou ne se lance pas.", rule.name));
      }
    }
    if (rule.sound && plays_sound(rule.trigger)) {
      if (auto sound = check_rule_sound(*rule.sound); !sound) {
        return std::unexpected(fmt::format("Son de « {} » : {}", rule.name, sound.error()));
      }
      if (!sound_exists(store, rule.sound->file)) {
        return std::unexpected(fmt::format("Son de « {} » introuvable : importez-le à nouveau.", rule.name));
      }
    } else {
      rule.sound.reset();
    }
  }
  make_rule_ids_unique(use.name, rules);
  return {};
}

}  // namespace

void register_save_rules_command(commands::CommandTable& table, const SceneCommandDeps& deps) {
  table.add("save_preset_rules", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    const Json* rules_arg = args.if_contains("rules");
    if (rules_arg == nullptr) throw commands::ArgumentError("rules", "clé manquante");
    auto rules = read_rules(*rules_arg);
    if (!rules) throw commands::ArgumentError("rules", rules.error());
    if (auto stray = stray_unread_rule(*deps.store, id, *rules)) throw commands::ArgumentError("rules", *stray);

    auto saved = run_locked_change(deps, [&]() -> std::expected<void, std::string> {
      auto use = stored_use_of(*deps.store, id);
      if (!use) return std::unexpected(use.error());
      if (auto checked = check_rules(*deps.store, *use, *rules); !checked) return checked;
      // The scene is looked up again: the board may have changed it meanwhile, and only its
      // rule list is replaced.
      return deps.store->change([&](PresetsFile& file) -> std::expected<void, std::string> {
        auto scene =
            std::find_if(file.presets.begin(), file.presets.end(), [&](const Preset& p) { return p.id == id; });
        if (scene == file.presets.end()) return std::unexpected(std::string(kSceneNotFound));
        scene->rules = *rules;
        return {};
      });
    });
    if (!saved) throw commands::CommandError(saved.error());
    co_await announce_scene_change(deps, ctx.ui);
    co_return nullptr;
  });
}

}  // namespace trovalen::presets::internal
