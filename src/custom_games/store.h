// The custom games' store: the list that custom-games.json holds, each game's transport in the
// game router and its entry in the game catalogue, and the passwords in the secret store.
//
// Locks: the change lock orders whole changes (edits, additions, removals) and is always taken
// first; the list lock guards the list and is held from the copy of a change to its save and swap;
// the transports lock guards the map of live transports. The list lock is never held while a
// transport is registered.
#pragma once

#include "async/cancellation_token.h"
#include "custom_games/records.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {
namespace platform {
class SecretStore;
}
namespace orchestrator {
class GameRouter;
}
namespace catalog {
class CatalogStore;
struct GameCatalog;
}  // namespace catalog
}  // namespace trovalen

namespace trovalen::custom_games {

class CustomGameTransport;
struct TransportServices;
struct LoadedCustomGames;

inline constexpr std::string_view kStoreFileName = "custom-games.json";

// What the store reaches at run time; each may be empty in tests.
struct CustomGameServices {
  std::shared_ptr<orchestrator::GameRouter> router;
  std::shared_ptr<catalog::CatalogStore> catalog;
  std::shared_ptr<platform::SecretStore> secrets;  // none: passwords cannot be kept
  // Receives the summaries of every game after each change (the pages' custom_games_changed).
  std::function<void(const std::vector<CustomGameSummary>&)> on_change;
  async::CancellationToken app_token;
  // The game ids that the scenes name; they stay taken after their game is deleted.
  std::function<std::vector<std::string>()> scene_game_ids;
  // The built-in games' ids, which no custom game may take.
  std::vector<std::string> reserved_ids;
  // The key sender, the pool and the console clients the games' actions use.
  std::shared_ptr<const TransportServices> transport_services;
};

class CustomGameStore {
 public:
  CustomGameStore(std::filesystem::path path, CustomGameServices services);
  ~CustomGameStore();
  CustomGameStore(const CustomGameStore&) = delete;
  CustomGameStore& operator=(const CustomGameStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const CustomGameServices& services() const { return services_; }

  // Held by every whole change, first.
  std::mutex& change_lock() { return change_mutex_; }

  [[nodiscard]] std::optional<CustomGame> custom_game_by_id(std::string_view id) const;
  [[nodiscard]] std::vector<CustomGame> custom_games_snapshot() const;

  // Runs `change` on a copy of the list under the list lock and, when it gives a new list, saves
  // it and makes it the list. `password_cleared` names the games whose password the user cleared
  // (the only way a password that could not be read at start-up is removed). The save writes the
  // file first and the secret store second; when the secret store fails, the file is put back and
  // the error returned: nothing is in force that was not saved whole.
  using Change = std::function<std::expected<std::vector<CustomGame>, std::string>(const std::vector<CustomGame>&)>;
  [[nodiscard]] std::expected<std::vector<CustomGame>, std::string> change_list(
      const Change& change, const std::set<std::string, std::less<>>& password_cleared = {});

  // The live transport of a game, if registered.
  [[nodiscard]] std::shared_ptr<CustomGameTransport> transport(std::string_view id) const;

  // The ids of the file's entries that the load could not take: they stay taken, or a new game
  // could share its id with one of them.
  [[nodiscard]] std::vector<std::string> not_loaded_ids() const;

 private:
  friend LoadedCustomGames load_custom_games(const std::filesystem::path& data_folder, CustomGameServices services);
  friend std::expected<void, std::string> register_custom_game_transport(CustomGameStore& store,
                                                                         const CustomGame& game);
  friend std::expected<std::vector<CustomGame>, std::string> remove_custom_game(CustomGameStore& store,
                                                                                std::string_view id);
  friend void forget_game_runtime(CustomGameStore& store, std::string_view id);

  std::expected<void, std::string> save_locked(const std::vector<CustomGame>& next,
                                               const std::set<std::string, std::less<>>& password_cleared);

  std::filesystem::path path_;
  CustomGameServices services_;
  std::mutex change_mutex_;
  mutable std::mutex list_mutex_;
  std::vector<CustomGame> games_;
  // Games whose password could not be read from the secret store at start-up: a save must not
  // take their silence for a cleared password.
  std::set<std::string, std::less<>> unread_passwords_;
  // Games whose password the secret store could not take yet: it stays where it was, in the file.
  std::set<std::string, std::less<>> passwords_in_file_;
  // The text of the file's entries that the load could not take (refused, repeated, beyond the
  // limit), as it was read: every save writes them back after the games. Set by the load only.
  std::vector<std::string> not_loaded_;
  mutable std::mutex transports_mutex_;
  std::map<std::string, std::shared_ptr<CustomGameTransport>, std::less<>> transports_;
};

struct LoadedCustomGames {
  std::shared_ptr<CustomGameStore> store;
  std::vector<std::string> notices;  // French, for the start-up warnings
};

// Reads custom-games.json from the data folder (missing: no games; unreadable: set aside, the
// backup taken, one notice), switches off the actions the checks refuse and keeps aside, as they
// were read, the games it cannot take (invalid, repeated, surplus), with one notice each; moves
// passwords found in the file to the secret store (no clear copy left beside it), reads the
// others from there, and registers every game's transport. Never fails.
[[nodiscard]] LoadedCustomGames load_custom_games(const std::filesystem::path& data_folder,
                                                  CustomGameServices services);

// The pretty JSON text of the store file for a list (no password).
[[nodiscard]] std::string custom_games_file_text(const std::vector<CustomGame>& games);

// The name of a game's entry in the secret store.
[[nodiscard]] std::string password_secret_name(std::string_view game_id);

// ---- The operations on the store ----------------------------------------------------------------

// The catalogue entry of a custom game: one action per custom action, with "repetitions" for key
// and web-hook actions.
[[nodiscard]] catalog::GameCatalog custom_game_catalog(const CustomGame& game);

// Registers (or refreshes) the game's catalogue entry and transport.
[[nodiscard]] std::expected<void, std::string> register_custom_game_transport(CustomGameStore& store,
                                                                              const CustomGame& game);

// Hands the summaries of the list to the change listener; returns the list it summarised.
std::vector<CustomGame> notify_custom_games_changed(CustomGameStore& store);

// Validates the game and puts it in the place of the stored game with its id, saved.
[[nodiscard]] std::expected<CustomGame, std::string> replace_custom_game(
    CustomGameStore& store, const CustomGame& game, const std::set<std::string, std::less<>>& password_cleared = {});

// Replaces a stored game with a new definition: validated, saved, re-registered, announced; the
// previous definition is put back when the registration is refused.
[[nodiscard]] std::expected<CustomGame, std::string> update_custom_game(
    CustomGameStore& store, const CustomGame& previous, const CustomGame& next,
    const std::set<std::string, std::less<>>& password_cleared = {});

// The ids a new game may not take: the scenes' custom game ids, the built-in games' ids and those
// of the file's entries the load could not take.
[[nodiscard]] std::set<std::string, std::less<>> taken_game_ids(const CustomGameStore& store);

// "custom-" and a free slug of `base` (at most 37 characters before a suffix, "jeu" when empty).
[[nodiscard]] std::string imported_game_id(const CustomGameStore& store, std::string_view base);

// Appends a checked game (not yet registered) to the saved list; "Le jeu {} existe déjà",
// "Trop de jeux personnalisés (50 max)" or the save's error. The caller holds the change lock.
[[nodiscard]] std::expected<void, std::string> append_custom_game(CustomGameStore& store, const CustomGame& game);

// Adds a game brought by a scene: checked, saved, registered (removed again when refused),
// announced.
[[nodiscard]] std::expected<CustomGame, std::string> add_imported_custom_game(CustomGameStore& store,
                                                                              const CustomGame& game);

// Drops the game from the saved list; the copy of the new list. The caller holds the change lock.
[[nodiscard]] std::expected<std::vector<CustomGame>, std::string> remove_game_from_store(CustomGameStore& store,
                                                                                         std::string_view id);

// Takes the game's transport out of the store and stops it: its actions in progress end with the
// removal's text and its console link is let go. Nothing when the game has none.
void forget_game_runtime(CustomGameStore& store, std::string_view id);

// Removes a game everywhere: the saved list, its password, its transport (stopped), the router,
// the catalogue; announced. The remaining games.
[[nodiscard]] std::expected<std::vector<CustomGame>, std::string> remove_custom_game(CustomGameStore& store,
                                                                                     std::string_view id);

}  // namespace trovalen::custom_games
