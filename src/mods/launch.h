// Starting a mod's game, its server or its companion program, and stopping the companion: the
// programs run as argument lists (no shell), each launch of a game waits for the one before it,
// and every answer is a French sentence for the streamer. Blocking (process listing, starting,
// the companion's first moments): run on the pool for blocking work.
#pragma once

#include "mods/mods_state.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::mods {

using LaunchResult = std::expected<std::string, std::string>;

// Each "{dossier}" replaced by the game folder, then "--lancer-jeu" when the companion is to start
// the game too.
[[nodiscard]] std::vector<std::string> companion_arguments(const std::vector<std::string>& arguments,
                                                           const std::string& folder, bool launch_game_too);

// "first · second", or `second` alone.
[[nodiscard]] std::string join_messages(const std::optional<std::string>& first, const std::string& second);

// The game: through Steam with its app id, else its launch program (a server is then remembered
// as started here, to be stopped later).
[[nodiscard]] LaunchResult launch_game(ModsState& mods, const std::string& game);

// The companion program, watched for its first moments; remembered as started here.
[[nodiscard]] LaunchResult launch_companion(ModsState& mods, const std::string& game, bool launch_game_too);

// Stops the companion the application started for the game.
[[nodiscard]] LaunchResult stop_companion(ModsState& mods, const std::string& game);

// One of the maker's own games: its companion when it needs one, then the game (or the companion
// asked to start it); the game joins the companion watch once launched.
[[nodiscard]] LaunchResult start_own_game(ModsState& mods, const std::string& game);

// The Steam game folder of a game (an own game's by its game_steam_app_id), if installed.
[[nodiscard]] std::optional<std::filesystem::path> steam_game_folder(const ModsState& mods,
                                                                     const catalog::GameCatalog& entry);

// Takes an own game's mod files out of its Steam game (before its pack is removed): the note for
// the report, none when there was nothing, or the failure. Blocking.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> remove_game_payload(ModsState& mods,
                                                                                         const std::string& game);

}  // namespace trovalen::mods
