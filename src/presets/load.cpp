#include "presets/load.h"

#include "base/clock.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "presets/checks.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace trovalen::presets {
namespace {

namespace fs = std::filesystem;

constexpr auto log = logging::logger<"trovalen_app::presets">;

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
  } else if (auto file = read_presets_file(*text)) {
    result.content = std::move(*file);
    return result;
  } else {
    cause = std::move(file.error());
  }

  std::optional<PresetsFile> backup;
  if (auto text = read_with_retries(jsonfile::json_backup_path(input.path), input, read)) {
    if (auto file = read_presets_file(*text)) backup = std::move(*file);
  }
  std::string notice = jsonfile::unreadable_file_notice(input.path, cause);
  std::error_code ignored;
  if (not_read && fs::exists(input.path, ignored)) result.unread_in_place = cause;

  if (!backup) {
    result.warning = std::move(notice);
    return result;
  }
  log().warn("{} illisible : version précédente reprise", input.path.string());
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

// Whether the rule fails its check only because some of its actions of the scene's own game
// name action ids the game no longer has (the catalogue dropped them).
bool fails_only_for_departed_actions(const Preset& scene, const Rule& rule, const ActionIds& known) {
  Rule without = rule;
  std::erase_if(without.actions, [&](const ActionRef& action) {
    return action.game == scene.game && !known.contains(action.action_id);
  });
  if (without.actions.size() == rule.actions.size()) return false;
  const ActionIds none;
  const KnownActionIds sets{known, none};
  return check_rule_trigger(scene.game, without, &sets).has_value();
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
    log().warn("preset {}: scène ignorée (jeu {} retiré de l'app)", scene.name, scene.game);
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
          log().info("preset {}: règle « {} » passée aux nouvelles actions", scene.name, rule.name);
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
        log().warn("preset {}: son de la règle « {} » ignoré (déclencheur sans son)", scene.name, rule.name);
        rule.sound.reset();
      } else if (auto checked = check_rule_sound(*rule.sound); !checked) {
        log().warn("preset {}: son de la règle « {} » ignoré ({})", scene.name, rule.name, checked.error());
        rule.sound.reset();
      }
    }

    // e. Rules the checks refuse are left out. A rule whose only fault is an action that left
    // the game's catalogue is kept switched off, so that the streamer sees it and decides.
    const ActionIds none;
    const std::optional<KnownActionIds> sets =
        known ? std::optional<KnownActionIds>(KnownActionIds{*known, none}) : std::nullopt;
    std::vector<std::string> disabled;
    std::erase_if(scene.rules, [&](Rule& rule) {
      auto checked = check_rule_trigger(scene.game, rule, sets ? &*sets : nullptr);
      if (checked) return false;
      if (known && fails_only_for_departed_actions(scene, rule, *known)) {
        if (rule.enabled) {
          log().warn("preset {}: règle « {} » désactivée ({})", scene.name, rule.name, checked.error());
          rule.enabled = false;
          disabled.push_back(fmt::format("« {} »", rule.name));
        }
        return false;
      }
      log().warn("preset {}: règle « {} » ignorée ({})", scene.name, rule.name, checked.error());
      return true;
    });
    for (Rule& rule : scene.rules) {
      if (rule.id.empty()) rule.id = new_uuid();
    }
    if (!disabled.empty()) {
      result.warnings.push_back(fmt::format(
          "Scène « {} » : règles désactivées car leur action n'existe plus dans le jeu : {}. Modifiez-les ou "
          "supprimez-les.",
          scene.name, fmt::join(disabled, ", ")));
    }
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
      log().warn("presets: dates de création ou actions migrées non enregistrées : {}", saved.error());
    }
  }
  return result;
}

}  // namespace trovalen::presets
