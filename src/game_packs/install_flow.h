// The whole install or update of one pack: the busy guard, the online manifest, the up-to-date
// test, the download, the verification, the extraction into "<id>.nouveau", the running check, the
// swap and the installed record, with the pack's status published at each step.
#pragma once

#include "game_packs/installer.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::game_packs {

// Whether a program runs from inside a folder.
using FolderInUse = std::function<bool(const std::filesystem::path& folder)>;

struct InstallRequest {
  std::string game;
  // The file that proves a complete install, relative to the pack's folder.
  std::string check_path;
  FolderInUse game_running;
  // The streamer allows the download during a live.
  bool during_live = false;
};

inline constexpr std::string_view kGameOpenText =
    "le jeu (ou le logiciel PEMBLOR KORLIS ZEZA) est ouvert : ferme-le, puis relance la mise à jour";

// The pack's folder on success (also when it was already up to date), else the French text of the
// failure; a refusal of the busy guard changes nothing.
[[nodiscard]] boost::asio::awaitable<std::expected<std::filesystem::path, std::string>> install_game_pack(
    std::shared_ptr<GamePackInstaller> installer, InstallRequest request);

// Whether a downloads-folder name is an archive of `game` ("<game>-v<digits>.zip", or the same
// with ".part").
[[nodiscard]] bool is_download_of(std::string_view name, std::string_view game);

// The pack and version a downloads-folder name is an archive of, when it is one: a pack id (fixed
// or of a collaborator's form) and a 32-bit version.
struct DownloadName {
  std::string game;
  std::uint32_t version = 0;
};
[[nodiscard]] std::optional<DownloadName> download_name_parts(std::string_view name);

// Blocking: removes the archives of `game` from the downloads folder but `kept`, ignoring failures.
void remove_downloads_of(const std::filesystem::path& downloads, std::string_view game,
                         const std::filesystem::path& kept = {});

}  // namespace trovalen::game_packs
