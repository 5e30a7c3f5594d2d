// Building the scene store at start-up from presets.json: read the file (else its backup, else
// start empty), bring scenes saved by older versions up to date, leave out what no longer holds
// (scenes of a retired game, sounds that cannot play), switch off the rules the checks refuse
// and keep those that do not read switched off, and save at once what must reach the file.
// Never fails.
#pragma once

#include "base/files.h"
#include "presets/catalog.h"
#include "presets/scene_store.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
class Clock;
}

namespace trovalen::presets {

// The retired game whose scenes are removed at load.
inline constexpr std::string_view kRetiredGame = "fs25";

struct PresetsLoadInput {
  std::filesystem::path path;                 // presets.json in the data folder
  std::vector<CatalogGame> catalogs;          // the game catalogues loaded at start-up, in load order
  std::vector<std::string> builtin_game_ids;  // the ids of the built-in catalogue table
  // Makes the registry of games added at run time, given the ids it must refuse; none: no
  // registry, only the catalogues are known.
  std::function<std::shared_ptr<const RegisteredGames>(std::set<std::string> reserved_ids)> make_catalog_store;
  std::shared_ptr<const Clock> clock;  // none: the system clock
  // A file held by another program fails to read for a moment: it is read again this many
  // times, this far apart, before it counts as unreadable.
  int read_retries = 3;
  std::chrono::milliseconds retry_delay{75};
  // Reads a whole file; none: the system's.
  std::function<std::expected<std::string, files::FileError>(const std::filesystem::path&)> read_file_ForTesting;
};

struct LoadedPresets {
  std::shared_ptr<SceneStore> store;  // revision 0, no checks installed
  std::vector<std::string> warnings;  // for the start-up warnings, in order
};

[[nodiscard]] LoadedPresets load_presets(PresetsLoadInput input);

// Once every game is registered (custom games and Minecraft register after the load): switches
// off, in memory, the enabled rules the checks now refuse, as the load does; the start-up
// warnings about them. presets.json is not written (the next change carries it).
[[nodiscard]] std::vector<std::string> recheck_scene_rules(SceneStore& store);

// Gives a fresh id to each rule of one scene whose id is empty or already held by an earlier
// rule (rules sharing an id would share their cooldowns and chat windows), logging those that
// had a taken id.
void make_rule_ids_unique(std::string_view scene_name, std::vector<Rule>& rules);

// A new rule or scene id: a random version-4 UUID in lower case with hyphens.
[[nodiscard]] std::string new_uuid();

// The current time in Unix milliseconds for a scene's creation date; at least 1.
[[nodiscard]] std::int64_t creation_time_ms(const Clock* clock);

}  // namespace trovalen::presets
