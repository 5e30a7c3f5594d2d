// What the game-pack code shares: the status of one pack as the interface shows it, the validated
// online manifest of a pack, the games root with its names, and the installed record of a pack.
#pragma once

#include "packages/digests.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::game_packs {

// In the order the interface and the status records know them.
enum class GamePackPhase : std::uint8_t {
  idle,
  checking,
  downloading,
  waiting_zeza,
  verifying,
  extracting,
  installing,
  uninstalling,
  error,
};

[[nodiscard]] std::string_view phase_name(GamePackPhase phase);

// Every phase but idle and error: an install or an uninstall runs.
[[nodiscard]] bool is_busy(GamePackPhase phase);

// The status of one pack, returned by the commands and pushed as `game_pack_progress`.
struct GamePackStatus {
  std::string game;
  GamePackPhase phase = GamePackPhase::idle;
  std::optional<std::uint32_t> installed_version;  // only while the pack's folder exists
  std::optional<std::uint32_t> latest_version;     // the online manifest last read
  std::string folder;                              // the pack's folder as text
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::optional<std::string> error;
  bool during_zeza = false;
  // The game's own data folders that an uninstall with its data would remove.
  std::vector<std::string> data_folders;
  // False in a build that cannot fetch or verify this pack (no service address or no signing
  // key): nothing is asked online and the page says the pack is not in this version.
  bool available = true;

  bool operator==(const GamePackStatus&) const = default;
};

[[nodiscard]] boost::json::value to_json(const GamePackStatus& status);

// The validated manifest of one pack.
struct PackManifest {
  std::string file;                         // "<game>-v<version>.zip"
  std::string signature;                    // the signature text, trimmed
  std::optional<std::string> download_url;  // a collaborator's own address; none for the maker's packs
  std::uint64_t size = 0;
  packages::Sha256Digest sha256{};
  std::uint64_t unpacked_bytes = 0;
  std::uint32_t version = 0;

  bool operator==(const PackManifest&) const = default;
};

// `$LOCALAPPDATA/Trovalen ZEZA/jeux` when LOCALAPPDATA is set and absolute.
[[nodiscard]] std::optional<std::filesystem::path> game_packs_root();

// The installed pack's folder: the games root joined with the id.
[[nodiscard]] std::filesystem::path game_folder_of(const std::filesystem::path& root, std::string_view game);

// The pack's installed record, "<game>.installe.json" in the games root.
[[nodiscard]] std::filesystem::path installed_record_path(const std::filesystem::path& root, std::string_view game);

// The downloads folder, ".telechargements" in the games root.
[[nodiscard]] std::filesystem::path downloads_folder(const std::filesystem::path& root);

// The installed version: the record's `version` while the pack's folder exists; nothing for any
// problem (no record, a record that does not read, no folder).
[[nodiscard]] std::optional<std::uint32_t> installed_version_of(const std::filesystem::path& root,
                                                                std::string_view game);

// Writes {"version": ..., "sha256": ...} in place of the record, safely: the previous record stays
// until the new one is whole on disk. The error: "version installée non enregistrée (<cause>)".
[[nodiscard]] std::expected<void, std::string> write_installed_record(const std::filesystem::path& root,
                                                                      std::string_view game, std::uint32_t version,
                                                                      const packages::Sha256Digest& digest);

// A path as text for the user (what cannot be shown replaced).
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace trovalen::game_packs
