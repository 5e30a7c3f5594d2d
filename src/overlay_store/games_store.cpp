#include "overlay_store/games_store.h"

#include "base/logging.h"
#include "base/text.h"

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto games_store_log = logging::logger<"trovalen_app::overlays_v2::games">;

// Objects and arrays nest at most this deep, the file's object counting as one.
constexpr std::size_t kGamesMaxDepth = 127;

// Room for the whole text at once, so that a large file is not copied as it grows: the tallies
// make nearly all of it, each entry some 250 bytes at its depth with its texts.
std::size_t written_size_estimate(const StoredGames& games) {
  std::size_t size = 1024 * (games.size() + 1);
  auto add = [&](const Tally& tally) {
    for (const TallyEntry& entry : tally.entries) {
      size += 256 + entry.viewer.id.size() + entry.viewer.nick.size() + entry.viewer.avatar.value_or("").size();
    }
  };
  for (const auto& [id, state] : games) {
    std::visit(
        [&](const auto& game) {
          if constexpr (requires { game.tally; }) add(game.tally);
          if constexpr (requires { game.tops; })
            for (const Tally& tally : game.tops.teams) add(tally);
        },
        state);
  }
  return size;
}

}  // namespace

std::expected<GamesFile, std::string> parse_games_file(std::string_view text) {
  const std::string_view body = without_byte_order_mark(text);
  auto document = json::parse_document(body, {.max_depth = kGamesMaxDepth});
  if (!document) return std::unexpected(document.error().to_string());
  const auto* root = document->value.if_object();
  if (!root)
    return std::unexpected(
        json::ReadError::of_mapping(body, json::kind_mismatch("un objet", document->value)).to_string());
  GamesFile file;
  const json::detail::ReadStep step{.repeated = &document->repeated};
  const json::MapTag tag{&step};
  // The ids map to free values: a repeated id takes its later value, only `games` itself may not
  // be given twice.
  if (auto status = json::read_member(tag, *root, "games", file.games); !status) {
    return std::unexpected(json::ReadError::of_mapping(body, std::move(status.error())).to_string());
  }
  return file;
}

GameStatus game_status(const GameState& state) {
  return std::visit([](const auto& game) { return game.status; }, state);
}

GameStatuses game_statuses(const GamesStore& store) {
  return store.read([](const GameStates& games) {
    GameStatuses statuses;
    for (const auto& [id, state] : games) statuses.emplace(id, game_status(state));
    return statuses;
  });
}

bool has_running_game_clocks(const GamesStore& store) {
  return store.read([](const GameStates& games) {
    return std::any_of(games.begin(), games.end(),
                       [](const auto& entry) { return has_running_game_clock(entry.second); });
  });
}

StoredGames stored_games(const GameStates& games, std::uint64_t now_ms) {
  StoredGames stored;
  stored.reserve(games.size());
  for (const auto& [id, state] : games) stored.emplace_back(id, stored_game_state(state, now_ms));
  return stored;
}

std::string games_file_text(const StoredGames& games) {
  std::string text;
  text.reserve(written_size_estimate(games));
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  out.key("games").begin_object();
  for (const auto& [id, state] : games) write_game_state(out.key(id), state);
  out.end_object();
  out.end_object();
  return text;
}

std::expected<void, std::string> save_games_file(GamesStore& store, std::uint64_t now_ms) {
  // Only the copy is taken under the games' lock: the text, the larger part, is written after.
  return store.save_text(
      [now_ms](const GameStates& games, bool changed) -> std::optional<StoredGames> {
        const bool clocks_run = std::any_of(games.begin(), games.end(),
                                            [](const auto& entry) { return has_running_game_clock(entry.second); });
        if (!changed && !clocks_run) return std::nullopt;
        return stored_games(games, now_ms);
      },
      [](const StoredGames& games) { return games_file_text(games); });
}

LoadedStateFile<GamesStore> load_games(const fs::path& data_folder, std::uint64_t now_ms, async::ChangeSignal changes) {
  const fs::path path = data_folder / kGamesFileName;
  GamesFile file;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto parsed = parse_games_file(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    file = std::move(*parsed);
    return {};
  });
  GameStates games;
  if (outcome.loaded) {
    for (const auto& [id, value] : file.games) {
      auto state = game_state_from_value(value);
      if (!state) continue;
      prepare_loaded_game_state(*state, now_ms);
      games.insert_or_assign(id, std::move(*state));
    }
  }
  LoadedStateFile<GamesStore> result{std::make_shared<GamesStore>(path, std::move(games), std::move(changes)),
                                     std::move(outcome.notice)};
  // The damaged file was set aside: without a write the next start would find no file at all.
  if (outcome.loaded && outcome.from_backup) {
    (void)result.store->change([](GameStates&) {});
    if (auto saved = save_games_file(*result.store, now_ms); !saved) {
      games_store_log().warn("{}: jeux repris non enregistrés : {}", path.string(), saved.error());
    }
  }
  return result;
}

}  // namespace trovalen::overlay_store
