// The file steps of a pack install, each worded for the streamer: the verification of the
// downloaded archive, its extraction into the staging folder, the swap of the game folder, and the
// start-up's repair of what a crash left in the games root.
#pragma once

#include "game_packs/installer.h"
#include "game_packs/records.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::game_packs {

// A "/"- or "\"-separated relative path from a catalogue joined onto `base`: nothing when it is
// blank, begins with a separator, holds ":" or has a ".." part; empty and "." parts are skipped.
[[nodiscard]] std::optional<std::filesystem::path> join_relative_path(const std::filesystem::path& base,
                                                                      std::string_view relative);

// Blocking: the downloaded archive against the manifest (exact size and SHA-256, then the
// signature by one of `keys` naming the manifest's file).
[[nodiscard]] std::expected<void, std::string> verify_game_pack(std::span<const std::string> keys,
                                                                const PackManifest& manifest,
                                                                const std::filesystem::path& part);

// Why an extraction stopped: its French text, and whether the archive itself is at fault (the
// same file would be refused again) rather than the disk or a cancellation.
struct ExtractRefusal {
  std::string text;
  bool archive_at_fault = false;
};

// Blocking: the archive extracted into `staging` (created here), its progress published as the
// pack's extracting bytes; "installation annulée" once `cancel` is raised.
[[nodiscard]] std::expected<std::uint64_t, ExtractRefusal> extract_game_pack(const std::filesystem::path& part,
                                                                             const std::filesystem::path& staging,
                                                                             const std::atomic<bool>& cancel,
                                                                             GamePackInstaller& installer,
                                                                             std::string_view game);

// Blocking: `staging` takes the place of `game_folder`; the previous version waits under
// "<folder>.ancien" until the new one is in place, and comes back when it cannot be.
[[nodiscard]] std::expected<void, std::string> swap_game_folder(const std::filesystem::path& game_folder,
                                                                const std::filesystem::path& staging);

struct RootRepair {
  std::vector<std::string> put_back;  // "<name>.ancien" folders that took their name back
  std::vector<std::string> removed;   // leftovers removed (folder and file names)
};

// At start-up, before any install: every "<name>.ancien" of the games root whose "<name>" is
// missing (a swap stopped between its two renames) takes its name back; the other ".ancien"
// folders (a swap that ended before the old version went) and every "<name>.nouveau" (an
// extraction a stop cut short) are removed, and so are the downloads of a version that is
// installed already, or older (an install stopped before it removed its archive).
RootRepair repair_games_root(const std::filesystem::path& root);

}  // namespace trovalen::game_packs
