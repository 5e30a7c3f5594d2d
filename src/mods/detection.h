// Where a mod-capable game is installed: the folder the streamer chose for one of the maker's own
// games, the Steam libraries, then the registry's Uninstall entries; and whether the mod's check
// file is in that folder. Blocking file and registry work.
#pragma once

#include "catalog/records.h"
#include "mods/registry.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace trovalen::mods {

enum class InstallSource { steam = 0, registry = 1, folder = 2 };

[[nodiscard]] std::string_view name_of(InstallSource source);

struct GameInstall {
  std::optional<std::filesystem::path> folder;
  bool installed = false;  // the mod's check path is in `folder` (or the game has none)
  std::optional<InstallSource> source;

  bool operator==(const GameInstall&) const = default;
};

// `relative` joined below `base` piece by piece ("/" and "\" both separate, blank and "." pieces
// skipped); nothing for a path that would leave `base` (see catalog::is_safe_relative_path).
[[nodiscard]] std::optional<std::filesystem::path> join_game_relative_path(const std::filesystem::path& base,
                                                                           std::string_view relative);

// What detection reads besides the game: the registry, the folders Steam may live in on this
// system, the folder the streamer chose.
struct DetectionSources {
  const RegistryReader& registry;
  std::vector<std::filesystem::path> steam_home_roots;
};

// The game's folder, the first candidate that holds the check path (else the first candidate, not
// installed); no folder when no candidate exists.
[[nodiscard]] GameInstall find_game_folder(const catalog::GameCatalog& game, const DetectionSources& sources,
                                           const std::optional<std::filesystem::path>& chosen_folder);

// The folder a game's Uninstall entries name: for each key name, the machine's roots before the
// user's, and a root whose folder no longer exists gives way to the next one.
[[nodiscard]] std::vector<std::filesystem::path> registry_candidates(const catalog::GameCatalog& game,
                                                                     const RegistryReader& registry);

}  // namespace trovalen::mods
