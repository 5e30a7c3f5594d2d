// What the game packs reach of the rest of the application: the game catalogues (labels, the
// entries of own games, their data folders), and the mods feature's operations that a pack install
// or uninstall calls (the game folder the streamer chose, the mod payload copied into a Steam game),
// which that feature fills.
#pragma once

#include "base/hook_slot.h"
#include "catalog/catalog_store.h"
#include "catalog/records.h"
#include "game_packs/installer.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::game_packs {

struct PackCatalogs {
  std::shared_ptr<const std::vector<catalog::GameCatalog>> builtin;
  std::shared_ptr<catalog::CatalogStore> store;

  // The built-in entry of `game`, else the registered one.
  [[nodiscard]] std::optional<catalog::GameCatalog> entry(std::string_view game) const;
  // Every entry, built-in first.
  [[nodiscard]] std::vector<catalog::GameCatalog> all() const;
};

struct PackHooks {
  // The folder the streamer chose for a game, if any.
  HookSlot<std::optional<std::filesystem::path>(const std::string& game)> chosen_game_folder;
  // Records the game's folder, or forgets it without one; a French failure text.
  HookSlot<std::expected<void, std::string>(const std::string& game,
                                            const std::optional<std::filesystem::path>& folder)>
      set_game_folder;
  // Takes a pack's mod payload out of its Steam game: a note for the report ("mod retiré du jeu
  // Steam (3 élément(s))"), nothing, or a failure text. Empty until the mods feature fills it.
  HookSlot<std::expected<std::optional<std::string>, std::string>(const std::string& game)> remove_mod_payload;
};

// The label of a game pack: its catalogue entry's label, else its id; the refusal "{} : ce jeu ne
// s'installe pas depuis Trovalen ZEZA" for an id that is no game pack.
[[nodiscard]] std::expected<std::string, std::string> game_pack_label(const GamePackInstaller& installer,
                                                                      const PackCatalogs& catalogs,
                                                                      std::string_view game);

// The folders a game's catalogue names as its own data, as this system has them ("%APPDATA%" the
// roaming data folder, "%LOCALAPPDATA%" the local one; "%LOCALLOW%" has none and is left out).
// Those that are, hold or lie inside one of `kept` (the application's folders) or the data folder
// of another game are `refused`: an uninstall never removes them.
struct DataFolders {
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> refused;
};
[[nodiscard]] DataFolders game_data_folders(const PackCatalogs& catalogs, std::string_view game,
                                            const std::vector<std::filesystem::path>& kept);

}  // namespace trovalen::game_packs
