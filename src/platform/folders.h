// The user's known folders and the application's own folders.
// Windows provides them as known folders (FOLDERID_RoamingAppData, FOLDERID_LocalAppData,
// FOLDERID_Documents); on Linux they come from APPDATA/LOCALAPPDATA/USERPROFILE when set (tests
// point them at a temporary folder), else from the XDG base and user directories.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace trovalen::platform {

// Names the application's data folders.
inline constexpr std::string_view kAppIdentifier = "com.trovalen.zeza";

// The roaming application-data folder: APPDATA, else XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::optional<std::filesystem::path> roaming_data_dir();

// The local application-data folder: LOCALAPPDATA, else XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::optional<std::filesystem::path> local_data_dir();

// The user's documents folder: USERPROFILE/Documents, else XDG_DOCUMENTS_DIR from
// user-dirs.dirs, else ~/Documents; nothing without a home folder.
[[nodiscard]] std::optional<std::filesystem::path> documents_dir();

// The user's configuration folder: APPDATA, else XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] std::optional<std::filesystem::path> config_dir();

// The roaming folder named after the application identifier (the data folder).
[[nodiscard]] std::optional<std::filesystem::path> app_data_dir();

// The local folder named after the application identifier.
[[nodiscard]] std::optional<std::filesystem::path> app_local_data_dir();

// The folder of the log files: the "logs" folder of the application's roaming data folder, or
// nothing when APPDATA is not set. (On Linux the state builder also honours the XDG data folder;
// the log stays with the data.)
[[nodiscard]] std::optional<std::filesystem::path> log_folder();

// The full path of the running program.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

// Whether a path lies in a OneDrive folder: one of its components, ASCII-lower-cased, is
// "onedrive" or begins with "onedrive -" or "onedrive-". Both "/" and "\" separate components.
[[nodiscard]] bool in_onedrive_folder(const std::filesystem::path& path);

}  // namespace trovalen::platform
