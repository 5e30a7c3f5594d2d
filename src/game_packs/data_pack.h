// The face the game packs give the features that install a pack as data (the creations' model):
// one pack of the installer, its status as the interface shows it, its folder, and its install,
// whose failure says whether the pack service could not be reached at all.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::game_packs {

class GamePackInstaller;

// The background-removal model.
inline constexpr std::string_view kCutoutPackId = "ia-detourage";

// Why an install did not end with the pack in place.
struct DataPackFailure {
  enum class Kind : std::uint8_t {
    unreachable,  // no connection to the pack service could be made
    other,
  };
  Kind kind = Kind::other;
  std::string text;  // the installer's French text
};

class DataPack {
 public:
  DataPack(std::shared_ptr<GamePackInstaller> installer, std::string id);

  // The pack's status as the game-pack pages show it ({game, phase, installed_version, ...}).
  [[nodiscard]] boost::json::value status() const;
  // Whether that status names an installed version.
  [[nodiscard]] bool installed() const;
  // The pack's folder under the installer's games root.
  [[nodiscard]] std::filesystem::path folder() const;
  // Installs or updates the pack; `check_path` (relative to its folder) proves a complete install.
  // No running program can hold a data pack's folder.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, DataPackFailure>> install(std::string check_path,
                                                                                     bool during_live) const;

 private:
  std::shared_ptr<GamePackInstaller> installer_;
  std::string id_;
};

}  // namespace trovalen::game_packs
