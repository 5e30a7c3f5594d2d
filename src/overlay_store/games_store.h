// overlay-games.json: the state of every game overlay by overlay id, kept across restarts. A
// battle or an auction whose clock runs is saved paused with the time it has left (and so the file
// is rewritten at every save while one runs); a timer is saved running and goes on counting in
// wall-clock time while the application is closed.
#pragma once

#include "overlay_store/game_state.h"
#include "overlay_store/state_file.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::overlay_store {

inline constexpr std::string_view kGamesFileName = "overlay-games.json";

// The games file as read: each stored state still a raw value (read one by one, so that one that
// does not read costs only itself).
struct GamesFile {
  json::OrderedMap<Json> games;
};

// Reads the file's text: one object (after an optional byte-order mark and white space) whose
// `games` member, given at most once, maps overlay ids to values, the later of a repeated id
// counting; other members skipped; at most 127 levels of nesting. The error gives the line and
// column of the fault.
[[nodiscard]] std::expected<GamesFile, std::string> parse_games_file(std::string_view text);

// The game states by overlay id, in no fixed order.
using GameStates = json::OrderedMap<GameState>;
using GamesStore = StateFileStore<GameStates>;

// The status of each game overlay's game, by overlay id.
using GameStatuses = std::map<std::string, GameStatus, std::less<>>;
[[nodiscard]] GameStatus game_status(const GameState& state);
[[nodiscard]] GameStatuses game_statuses(const GamesStore& store);

// Whether some battle or auction clock runs (every save then rewrites the file).
[[nodiscard]] bool has_running_game_clocks(const GamesStore& store);

// The games as the file keeps them, in the store's order: each state in its stored form.
using StoredGames = std::vector<std::pair<std::string, GameState>>;
[[nodiscard]] StoredGames stored_games(const GameStates& games, std::uint64_t now_ms);

// The file's text for `games`: {"games": {id: state}} as json::to_pretty writes it, the states in
// write_game_state's form, written straight from the states.
[[nodiscard]] std::string games_file_text(const StoredGames& games);

// Writes the store when it changed since the last save or a battle or auction clock runs, those
// clocks frozen at `now_ms` in the file only; nothing otherwise. A failed write leaves the store
// marked, so that the next save retries.
[[nodiscard]] std::expected<void, std::string> save_games_file(GamesStore& store, std::uint64_t now_ms);

// Reads overlay-games.json from the data folder at start-up: states that do not read are left
// out, the others made fit for the new run at `now_ms`. A damaged file gives way to its ".bak",
// which is then written back. Never fails.
[[nodiscard]] LoadedStateFile<GamesStore> load_games(const std::filesystem::path& data_folder, std::uint64_t now_ms,
                                                     async::ChangeSignal changes = {});

}  // namespace trovalen::overlay_store
