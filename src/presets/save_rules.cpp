// save_preset_rules: the rule editor hands back the whole rule list of one scene; either every
// rule passes the checks (or is a rule kept switched off, handed back as stored, or a rule kept
// aside, handed back with the pages' mark) and the list replaces the scene's rules, or nothing
// changes. Each rule leaves with an id no other rule of the scene holds, and a name cleaned as
// every stored name is. A rule the load switched off keeps the streamer's switch in the file
// through the page's edits of anything but its switch.
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "presets/checks.h"
#include "presets/internal/scene_change.h"
#include "presets/load.h"
#include "presets/scene_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace trovalen::presets::internal {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;

constexpr std::string_view kOverlayGame = "overlay";

// What a scene may keep unchanged because its stored rules already use it: action ids its game's
// catalogue no longer lists, overlays that no longer exist here, rules kept switched off, rules
// kept aside (those that did not read) and the ids of the rules the load switched off.
struct StoredUse {
  std::string name;
  std::string game;
  ActionIds action_ids;
  std::set<std::string, std::less<>> launched_overlays;
  std::vector<Rule> switched_off;
  std::vector<Rule> kept_aside;
  std::set<std::string, std::less<>> off_at_load;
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
    if (rule.unread) use.kept_aside.push_back(rule);
    if (rule.off_at_load && !rule.unread) use.off_at_load.insert(rule.id);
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
// A rule the load switched off matches as the page sends it back: only the store knows that the
// load switched it off. The stored rule it stands for, or null.
const Rule* kept_switched_off(const StoredUse& use, const Rule& rule) {
  if (rule.enabled || (rule.unread && !says_switched_off(*rule.unread))) return nullptr;
  auto same = std::find_if(use.switched_off.begin(), use.switched_off.end(), [&](const Rule& stored) {
    if (stored.off_at_load == rule.off_at_load) return stored == rule;
    Rule given = rule;
    given.off_at_load = stored.off_at_load;
    return stored == given;
  });
  return same == use.switched_off.end() ? nullptr : &*same;
}

// The stored rule kept aside that a rule handed back with the pages' mark stands for: the one of
// its id. The page cannot give such a rule back as it was read (a member it does not know, a
// number beyond what its numbers hold), so the mark, which a page drops when it edits the rule,
// says it is unchanged.
const Rule* marked_kept_aside(const StoredUse& use, const Rule& rule, bool marked) {
  if (!marked) return nullptr;
  auto same = std::find_if(use.kept_aside.begin(), use.kept_aside.end(),
                           [&](const Rule& stored) { return stored.id == rule.id; });
  return same == use.kept_aside.end() ? nullptr : &*same;
}

// The pages' marks one rule object of the list carries.
struct PageMarks {
  bool kept_aside = false;
  bool off_at_load = false;
};

std::vector<PageMarks> page_marks(const Json& list) {
  std::vector<PageMarks> marks;
  if (const auto* array = list.if_array()) {
    for (const Json& item : *array) {
      const auto* object = item.if_object();
      const Json* off = object != nullptr ? object->if_contains(kOffAtLoadKey) : nullptr;
      marks.push_back({.kept_aside = object != nullptr && object->contains(kKeptAsideKey),
                       .off_at_load = off != nullptr && off->is_bool() && off->get_bool()});
    }
  }
  return marks;
}

// An edited rule the load switched off, handed back switched off with the pages' mark: the page
// showed it off and the streamer left its switch alone, so the file keeps the switch they stored
// (on) and this run keeps it off. The first rule of the list under such an id only: a copy that
// kept the mark is a rule of its own.
void keep_switch_of_off_at_load(StoredUse& use, Rule& rule, const PageMarks& marks) {
  if (!marks.off_at_load || rule.enabled) return;
  auto stored = use.off_at_load.find(rule.id);
  if (stored == use.off_at_load.end()) return;
  use.off_at_load.erase(stored);
  rule.off_at_load = true;
}

// The reading error of the first rule of the list that does not read and that stands for no
// stored rule of the scene that did not read either: what the page sent is no rule at all.
std::optional<json::MapError> stray_unread_rule(const SceneStore& store, std::string_view scene_id,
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
    error.in_index(i);
    return error;
  }
  return std::nullopt;
}

// Checks every rule, in order, and fills in what the rules may leave to the store (ids of their
// own, the sounds their trigger cannot play dropped, the names cleaned); the message of the first
// failure otherwise. `marks`: the pages' marks each rule of the list carries.
std::expected<void, std::string> check_rules(const SceneStore& store, StoredUse& use, std::vector<Rule>& rules,
                                             const std::vector<PageMarks>& marks) {
  const std::optional<ActionIds> accepted = game_action_ids(store, use.game);
  if (!accepted) return std::unexpected(std::string("Jeu introuvable"));
  const KnownActionIds known{*accepted, use.action_ids};
  for (std::size_t i = 0; i < rules.size(); ++i) {
    Rule& rule = rules[i];
    const PageMarks marked = i < marks.size() ? marks[i] : PageMarks{};
    if (const Rule* stored = marked_kept_aside(use, rule, marked.kept_aside)) {
      rule = *stored;
      continue;
    }
    if (const Rule* stored = kept_switched_off(use, rule)) {
      // The file keeps an unread rule as it was read, not the switched-off form the page got,
      // and the switch of a rule the load switched off as the streamer left it.
      if (rule.unread) rule.unread->stored = stored->unread->stored;
      rule.off_at_load = stored->off_at_load;
      use.off_at_load.erase(rule.id);
      continue;
    }
    if (rule.unread) {
      return std::unexpected(fmt::format(
          "« {} » ne se lit pas dans cette version ({}) : il reste désactivé tel qu'il est enregistré ; supprimez-le "
          "ou refaites-le.",
          rule.name, unread_reason(*rule.unread)));
    }
    rule.name = sanitize_text(rule.name, SIZE_MAX);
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
    keep_switch_of_off_at_load(use, rule, marked);
  }
  make_rule_ids_unique(use.name, rules);
  return {};
}

}  // namespace

void register_save_rules_command(commands::CommandTable& table, const SceneCommandDeps& deps) {
  table.add("save_preset_rules", [deps](CommandContext& ctx, const boost::json::object& args) -> asio::awaitable<Json> {
    const auto id = commands::arg<std::string>(args, "id");
    const Json* rules_arg = args.if_contains("rules");
    if (rules_arg == nullptr) throw commands::ArgumentError::missing_key("rules");
    auto rules = json::read_json<std::vector<Rule>>(*rules_arg);
    if (!rules) throw commands::ArgumentError("rules", rules.error());
    const std::vector<PageMarks> marks = page_marks(*rules_arg);
    if (auto stray = stray_unread_rule(*deps.store, id, *rules)) throw commands::ArgumentError("rules", *stray);

    auto saved = run_locked_change(deps, [&]() -> std::expected<void, std::string> {
      auto use = stored_use_of(*deps.store, id);
      if (!use) return std::unexpected(use.error());
      if (auto checked = check_rules(*deps.store, *use, *rules, marks); !checked) return checked;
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
    if (!saved) throw commands::CommandError(with_full_stop(saved.error()));
    co_await announce_scene_change(deps, ctx.ui);
    co_return nullptr;
  });
}

}  // namespace trovalen::presets::internal
