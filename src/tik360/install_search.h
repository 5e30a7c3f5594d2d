// Where TIK360's executable is on this computer, to start it in reading mode: its per-user install
// first, then the usual program folders, and only then the executable of a TIK360 already running
// (a path that any program the streamer ran may have put anywhere). Blocking.
#pragma once

#include "platform/processes.h"
#include "tik360/tik360_status.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace trovalen::tik360 {

// "tik360", "tik360-dashboard", with or without ".exe" (ASCII case aside).
[[nodiscard]] bool is_tik360_exe_name(std::string_view file_name);

// The first file of `folder` (path order) whose name is a TIK360 executable's; nothing when none
// or when the folder cannot be listed.
[[nodiscard]] std::optional<std::filesystem::path> find_tik360_exe_in(const std::filesystem::path& folder);

// The places searched, in order.
struct InstallPlaces {
  // The per-user install's executable; nothing when the user's data folder is unknown.
  std::optional<std::filesystem::path> per_user;
  // Folders whose sub-folders "tik360-dashboard", "TIK360", "TIK360 Dashboard" are searched.
  std::vector<std::filesystem::path> program_folders;
};

// This system's places: the per-user install under the user's data folder
// ("tik360-dashboard/tik360"), then that folder, /opt, /usr/local/lib and /usr/lib.
[[nodiscard]] InstallPlaces system_install_places();

// The executable found in `places`, then among the running `processes`; NotInstalled with the
// per-user path (or "dossier de données inconnu") otherwise.
[[nodiscard]] std::expected<std::filesystem::path, Tik360Status> find_tik360_install(
    const InstallPlaces& places, const std::vector<platform::ProcessInfo>& processes);

// The same over this system's places and processes.
[[nodiscard]] std::expected<std::filesystem::path, Tik360Status> find_tik360_install();

}  // namespace trovalen::tik360
