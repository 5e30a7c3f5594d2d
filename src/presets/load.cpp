#include "presets/load.h"

#include "base/clock.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "presets/checks.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <unordered_set>

namespace trovalen::presets {
namespace {

namespace fs = std::filesystem;

constexpr auto load_log = logging::logger<"trovalen_app::presets">;

using ReadFile = std::function<std::expected<std::string, files::FileError>(const fs::path&)>;

std::expected<std::string, files::FileError> read_with_retries(const fs::path& path, const PresetsLoadInput& input,
                                                               const ReadFile& read) {
  for (int attempt = 0;; ++attempt) {
    auto text = read(path);
    if (text || text.error().kind == files::FileErrorKind::not_found || attempt >= input.read_retries) return text;
    std::this_thread::sleep_for(input.retry_delay);
  }
}

// What the read of presets.json gave.
struct FileRead {
  PresetsFile content;
  std::optional<std::string> warning;
  bool from_backup = false;
  std::optional<std::string> unread_in_place;  // why the file could not be read; it is still there
};

FileRead read_store_file(const PresetsLoadInput& input) {
  const ReadFile read = input.read_file_ForTesting ? input.read_file_ForTesting : ReadFile(files::read_file);
  FileRead result;
  std::string cause;
  bool not_read = false;
  if (auto text = read_with_retries(input.path, input, read); !text) {
    if (text.error().kind == files::FileErrorKind::not_found) return result;
    cause = text.error().detail;
    not_read = true;
  } else if (auto file = read_presets_file(without_byte_order_mark(*text))) {
    result.content = std::move(*file);
    return result;
  } else {
    cause = std::move(file.error());
  }

  std::optional<PresetsFile> backup;
  std::optional<std::string> backup_fault;  // why the backup there could not be taken back
  if (auto text = read_with_retries(jsonfile::json_backup_path(input.path), input, read)) {
    if (auto file = read_presets_file(without_byte_order_mark(*text))) {
      backup = std::move(*file);
    } else {
      backup_fault = std::move(file.error());
    }
  } else if (text.error().kind != files::FileErrorKind::not_found) {
    backup_fault = text.error().detail;
  }
  std::string notice = jsonfile::unreadable_file_notice(input.path, cause);
  std::error_code ignored;
  if (not_read && fs::exists(input.path, ignored)) result.unread_in_place = cause;

  if (!backup) {
    // Set aside too, or the next saves would replace it unseen.
    if (backup_fault) notice += jsonfile::set_aside_unreadable_backup(input.path, *backup_fault);
    result.warning = std::move(notice);
    return result;
  }
  load_log().warn("{} illisible : version précédente reprise", input.path.string());
  result.content = std::move(*backup);
  result.from_backup = true;
  result.warning = fmt::format(
      "Le fichier {} était illisible : sa version précédente a été reprise (le fichier abîmé est mis de côté).",
      input.path.filename().string());
  return result;
}

bool sound_allowed_for(const Trigger& trigger) {
  return std::holds_alternative<GiftExact>(trigger) || std::holds_alternative<Follow>(trigger);
}

// The rule's check with its actions of the scene's own game whose action ids the game no longer
// has (the catalogue dropped them) set apart: success when they are its only fault.
std::expected<void, std::string> check_without_departed_actions(const Preset& scene, const Rule& rule,
                                                                const ActionIds& known) {
  Rule without = rule;
  std::erase_if(without.actions, [&](const ActionRef& action) {
    return action.game == scene.game && !known.contains(action.action_id);
  });
  const ActionIds none;
  const KnownActionIds sets{known, none};
  return check_rule_trigger(scene.game, without, &sets);
}

// The rules of one scene that the checks switched off, for the start-up warnings.
struct SwitchedOff {
  std::vector<std::string> departed;  // « name »: only an action that left the game's catalogue
  std::vector<std::string> refused;   // « name » (why): any other fault
};

// The rules the checks refuse are kept whole but switched off, so that the streamer sees them
// and decides; one already switched off is left as it is and not reported again. `known`: the
// action ids of the scene's game, none when no source knows the game (only games are compared).
SwitchedOff switch_off_refused_rules(Preset& scene, const std::optional<ActionIds>& known) {
  const ActionIds none;
  const std::optional<KnownActionIds> sets =
      known ? std::optional<KnownActionIds>(KnownActionIds{*known, none}) : std::nullopt;
  SwitchedOff off;
  for (Rule& rule : scene.rules) {
    if (!rule.enabled) continue;
    auto checked = check_rule_trigger(scene.game, rule, sets ? &*sets : nullptr);
    if (checked) continue;
    load_log().warn("preset {}: règle « {} » désactivée ({})", scene.name, rule.name, checked.error());
    rule.enabled = false;
    rule.off_at_load = true;
    if (auto other = known ? check_without_departed_actions(scene, rule, *known) : checked; other) {
      off.departed.push_back(fmt::format("« {} »", rule.name));
    } else {
      off.refused.push_back(fmt::format("« {} » ({})", rule.name, other.error()));
    }
  }
  return off;
}

// The rules of one scene that did not read (a newer version's trigger or option value, a damaged
// value): logged, and named in one start-up warning. They are already switched off and are
// written back as they were stored.
void warn_unread_rules(const Preset& scene, std::vector<std::string>& warnings) {
  std::vector<std::string> unread;
  for (const Rule& rule : scene.rules) {
    if (!rule.unread) continue;
    const std::string reason = unread_reason(*rule.unread);
    load_log().warn("preset {}: règle « {} » illisible, gardée désactivée ({})", scene.name, rule.name, reason);
    unread.push_back(fmt::format("« {} » ({})", rule.name, reason));
  }
  if (unread.empty()) return;
  warnings.push_back(
      fmt::format("Scène « {} » : règles gardées désactivées car cette version ne sait pas les lire (faites par une "
                  "version plus récente ?) : {}. Elles restent enregistrées telles quelles ; supprimez-les ou "
                  "refaites-les.",
                  scene.name, fmt::join(unread, ", ")));
}

void add_warnings(const Preset& scene, const SwitchedOff& off, std::vector<std::string>& warnings) {
  if (!off.departed.empty()) {
    warnings.push_back(
        fmt::format("Scène « {} » : règles désactivées car leur action n'existe plus dans le jeu : {}. Modifiez-les ou "
                    "supprimez-les.",
                    scene.name, fmt::join(off.departed, ", ")));
  }
  if (!off.refused.empty()) {
    warnings.push_back(
        fmt::format("Scène « {} » : règles désactivées car elles ne sont pas valides : {}. Modifiez-les ou "
                    "supprimez-les.",
                    scene.name, fmt::join(off.refused, ", ")));
  }
}

struct Migration {
  bool changed = false;
  std::vector<std::string> warnings;
};

Migration migrate(PresetsFile& file, const SceneStoreParts& parts, std::int64_t now_ms) {
  Migration result;

  // a. Scenes of the retired game.
  std::erase_if(file.presets, [&](const Preset& scene) {
    if (scene.game != kRetiredGame) return false;
    load_log().warn("preset {}: scène ignorée (jeu {} retiré de l'app)", scene.name, scene.game);
    result.changed = true;
    return true;
  });

  for (Preset& scene : file.presets) {
    // b. Catalogue actions that another action replaced.
    if (auto catalog = parts.replaced_catalogs.find(scene.game); catalog != parts.replaced_catalogs.end()) {
      for (Rule& rule : scene.rules) {
        bool replaced_any = false;
        for (ActionRef& action : rule.actions) {
          if (action.game != scene.game) continue;
          if (auto replaced = resolve_replaced_action(catalog->second.actions, action.action_id, action.params)) {
            action.action_id = std::move(replaced->action_id);
            action.params = std::move(replaced->params);
            replaced_any = true;
          }
        }
        if (replaced_any) {
          load_log().info("preset {}: règle « {} » passée aux nouvelles actions", scene.name, rule.name);
          result.changed = true;
        }
      }
    }

    // c. The action ids the scene's game accepts.
    const std::optional<ActionIds> known = game_action_ids(parts.action_ids, parts.catalog_store.get(), scene.game);

    // d. Sounds: only exact gifts and follows play one, within the library's limits.
    for (Rule& rule : scene.rules) {
      if (!rule.sound) continue;
      if (!sound_allowed_for(rule.trigger)) {
        load_log().warn("preset {}: son de la règle « {} » ignoré (déclencheur sans son)", scene.name, rule.name);
        rule.sound.reset();
      } else if (auto checked = check_rule_sound(*rule.sound); !checked) {
        load_log().warn("preset {}: son de la règle « {} » ignoré ({})", scene.name, rule.name, checked.error());
        rule.sound.reset();
      }
    }

    // e. Rules that did not read, and those the checks refuse, are switched off; every rule gets
    // an id of its own.
    warn_unread_rules(scene, result.warnings);
    add_warnings(scene, switch_off_refused_rules(scene, known), result.warnings);
    make_rule_ids_unique(scene.name, scene.rules);
  }

  // f. An active id that names no scene any more.
  if (file.active && std::none_of(file.presets.begin(), file.presets.end(),
                                  [&](const Preset& scene) { return scene.id == *file.active; })) {
    file.active.reset();
  }

  // g. Creation dates.
  for (Preset& scene : file.presets) {
    if (scene.created_at_ms <= 0) {
      scene.created_at_ms = now_ms;
      result.changed = true;
    }
  }
  return result;
}

}  // namespace

std::string new_uuid() {
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

void make_rule_ids_unique(std::string_view scene_name, std::vector<Rule>& rules) {
  std::unordered_set<std::string_view> taken;
  std::vector<std::size_t> renewed;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].id.empty()) continue;
    if (!taken.insert(rules[i].id).second) renewed.push_back(i);
  }
  taken.clear();
  for (std::size_t i : renewed) {
    std::string fresh = new_uuid();
    load_log().warn("preset {}: règle « {} » : identifiant {} déjà pris par une autre règle, remplacé par {}",
                    scene_name, rules[i].name, rules[i].id, fresh);
    rules[i].id = std::move(fresh);
  }
  for (Rule& rule : rules) {
    if (rule.id.empty()) rule.id = new_uuid();
  }
}

std::vector<std::string> recheck_scene_rules(SceneStore& store) {
  return store.edit_unsaved([&](PresetsFile& file) {
    std::vector<std::string> warnings;
    for (Preset& scene : file.presets) {
      add_warnings(scene, switch_off_refused_rules(scene, game_action_ids(store, scene.game)), warnings);
    }
    return warnings;
  });
}

std::int64_t creation_time_ms(const Clock* clock) {
  const std::uint64_t now = clock != nullptr ? clock->now_ms() : SystemClock().now_ms();
  return static_cast<std::int64_t>(
      std::clamp<std::uint64_t>(now, 1, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
}

LoadedPresets load_presets(PresetsLoadInput input) {
  SceneStoreParts parts;
  parts.path = input.path;
  std::set<std::string> reserved = {std::string(kRetiredGame), "overlay"};
  for (const CatalogGame& catalog : input.catalogs) {
    const bool names_replacement =
        std::any_of(catalog.actions.begin(), catalog.actions.end(),
                    [](const CatalogAction& action) { return action.replaced_by.has_value(); });
    if (names_replacement) parts.replaced_catalogs.insert_or_assign(catalog.game, catalog);
  }
  for (const CatalogGame& catalog : input.catalogs) {
    ActionIds ids;
    for (const CatalogAction& action : catalog.actions) ids.insert(action.id);
    parts.action_ids.insert_or_assign(catalog.game, std::move(ids));
    reserved.insert(catalog.game);
  }
  reserved.insert(input.builtin_game_ids.begin(), input.builtin_game_ids.end());
  if (input.make_catalog_store) parts.catalog_store = input.make_catalog_store(std::move(reserved));

  FileRead read = read_store_file(input);
  LoadedPresets result;
  if (read.warning) result.warnings.push_back(std::move(*read.warning));

  Migration migration = migrate(read.content, parts, creation_time_ms(input.clock.get()));
  result.warnings.insert(result.warnings.end(), migration.warnings.begin(), migration.warnings.end());

  result.store = std::make_shared<SceneStore>(std::move(parts), std::move(read.content));
  if (read.unread_in_place) result.store->protect_unread_file(std::move(*read.unread_in_place));
  // Scenes taken from the backup are written back at once: the damaged file was moved aside,
  // and the next start would otherwise find no presets.json and start empty.
  if (migration.changed || read.from_backup) {
    if (auto saved = result.store->save_current(); !saved) {
      load_log().warn("presets: dates de création ou actions migrées non enregistrées : {}", saved.error());
    }
  }
  return result;
}

}  // namespace trovalen::presets
