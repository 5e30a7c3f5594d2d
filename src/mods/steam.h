// Where Steam keeps its games: its installation folder, its library folders, and a game's folder
// and build number from its application manifest. Blocking file work.
#pragma once

#include "mods/registry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace trovalen::mods {

// Steam's folder: the registry's answer (Windows), else the first of `home_roots` (on Linux
// "~/.local/share/Steam" and "~/.steam/steam") that is a folder.
[[nodiscard]] std::optional<std::filesystem::path> steam_install_path(
    const RegistryReader& registry, const std::vector<std::filesystem::path>& home_roots);

// The folders where Steam may be installed below a home folder on this system.
[[nodiscard]] std::vector<std::filesystem::path> steam_home_roots(const std::optional<std::filesystem::path>& home);

// The library folders: the Steam folder first, then those its "libraryfolders.vdf" lists, each
// once.
[[nodiscard]] std::vector<std::filesystem::path> steam_library_folders(const std::filesystem::path& steam);

// The game's folder in the first library whose manifest names one that exists.
[[nodiscard]] std::optional<std::filesystem::path> find_in_steam_libraries(
    const std::vector<std::filesystem::path>& libraries, std::uint32_t app_id);

// The installed build number of the game (its manifest's "buildid"), from the first library that
// gives one that is not 0.
[[nodiscard]] std::optional<std::uint64_t> steam_game_build(const std::vector<std::filesystem::path>& libraries,
                                                            std::uint32_t app_id);

}  // namespace trovalen::mods
