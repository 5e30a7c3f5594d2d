// The creations' commands: list and edit creations and their pages, bring pictures in, show and
// copy them, show a scene's cases to a grid, and remove a picture's background.
#pragma once

#include "board_view/board_store.h"
#include "creations/cutout.h"
#include "creations/editing.h"
#include "presets/records.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::commands {
class CommandTable;
}
namespace trovalen::game_packs {
class GamePackInstaller;
}

namespace trovalen::creations {

// `cutout_install`'s failure when the model's server cannot be reached.
inline constexpr std::string_view kCutoutServerUnreachable =
    "Serveur de l'IA de détourage injoignable (connexion internet ?).";

// What background removal needs of the game packs (its model comes as the pack "ia-detourage")
// and of the voice packs (the engine's folder).
class CutoutPacks {
 public:
  virtual ~CutoutPacks() = default;
  // The installer's status of the model pack, as the installer writes it.
  [[nodiscard]] virtual boost::json::value model_pack_status() const = 0;
  // Whether that status names an installed version.
  [[nodiscard]] virtual bool model_pack_installed() const = 0;
  [[nodiscard]] virtual std::filesystem::path model_pack_folder() const = 0;
  // The folder of the neural voice pack whose runtime the engine uses.
  [[nodiscard]] virtual std::filesystem::path engine_folder() const = 0;
  // Installs the model pack; nothing, or the installer's French sentence.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, std::string>> install_model_pack(
      bool during_zeza) = 0;
};

// The packs on an installation whose pack installer is not there yet: nothing installed, the
// install refused with a sentence that says so.
[[nodiscard]] std::shared_ptr<CutoutPacks> packs_not_available(std::filesystem::path games_root,
                                                               std::filesystem::path voices_root);

// The packs through the game packs' installer: the model pack's status, folder and install are the
// installer's, the engine's folder the voice pack's under `voices_root`.
[[nodiscard]] std::shared_ptr<CutoutPacks> packs_from_installer(
    std::shared_ptr<game_packs::GamePackInstaller> installer, std::filesystem::path voices_root);

struct CreationCommandDeps {
  EditContext edit;
  // A copy of the scenes (their ids and their rules' ids are read).
  std::function<presets::PresetsFile()> scenes;
  // The gift catalogue and the games' actions, which name and price a grid's cases.
  board_view::BoardLookups board_lookups;
  std::shared_ptr<CutoutService> cutout;
  std::shared_ptr<CutoutPacks> packs;
};

// Drops, from the grids of `creation` linked to an existing scene, the case edits of rules the
// scene no longer has.
void drop_edits_of_gone_rules(Creation& creation, const presets::PresetsFile& scenes);

void register_creation_commands(commands::CommandTable& table, CreationCommandDeps deps);

}  // namespace trovalen::creations
