// The removal of an installed pack: its folder (moved to "<id>.supprime", then deleted), its
// installed record, the game folder the streamer had chosen when it is the pack's, the mod payload
// in its Steam game, and, when asked, the game's own data folders.
#pragma once

#include "game_packs/install_flow.h"
#include "game_packs/installer.h"
#include "game_packs/pack_hooks.h"

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trovalen::game_packs {

struct UninstallDeps {
  std::shared_ptr<GamePackInstaller> installer;
  PackCatalogs catalogs;
  std::shared_ptr<PackHooks> hooks;
  FolderInUse game_running;
  // The application's own folders (the data folder, the games root, the backups), which no
  // uninstall removes whatever a catalogue names.
  std::vector<std::filesystem::path> kept_folders;
};

inline constexpr std::string_view kGameOpenUninstallText =
    "le jeu (ou le logiciel PEMBLOR KORLIS ZEZA) est ouvert : ferme-le d'abord";

// The report sentence ("<label> désinstallé, tes classements et réglages sont conservés.") or the
// French failure text.
[[nodiscard]] boost::asio::awaitable<std::expected<std::string, std::string>> uninstall_game_pack(
    const UninstallDeps& deps, std::string game, bool wipe_data);

// Blocking: the pack's folder moved to its trash name and deleted (links removed, never followed),
// then its installed record and its downloads; a failure text when the folder cannot be moved.
[[nodiscard]] std::expected<void, std::string> remove_game_folder(const std::filesystem::path& folder,
                                                                  const std::filesystem::path& root,
                                                                  std::string_view game);

}  // namespace trovalen::game_packs
