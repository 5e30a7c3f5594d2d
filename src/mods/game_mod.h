// The mod files of one of the maker's own games that must sit inside a Steam game's folder (a
// mod loader and its plugins, the pack's "mod-payload" folder): copied in, their names recorded
// beside the payload, and later taken out again, only those the copy created. Configuration
// files the game already holds are never replaced. Also the writer of the "gameExe" entry of an
// own game's settings file. Blocking.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace trovalen::mods {

// The name of the record of the files a copy created, beside the payload folder.
inline constexpr std::string_view kPayloadRecordName = "mod-payload-copie.txt";

// Every file below `folder` (links listed as files, never followed), relative, in path order.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::error_code> list_mod_files(
    const std::filesystem::path& folder);

// The payload's files the game folder lacks or holds with another size, but never a file of
// "BepInEx/config" (letter case ignored) that the game already has.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, std::error_code> files_to_copy(
    const std::filesystem::path& payload, const std::filesystem::path& game_folder);

// Copies what `files_to_copy` gives: none when nothing was to copy, else the number of files
// copied; the files it created join the record `record`.
[[nodiscard]] std::expected<std::optional<std::size_t>, std::string> install_mod_into_game(
    const std::filesystem::path& payload, const std::filesystem::path& game_folder, const std::string& label,
    const std::filesystem::path& record);

// Removes the recorded files still in the game folder (and the folders the copy left empty):
// none when there was nothing, else the number of files removed. The record is then emptied.
[[nodiscard]] std::expected<std::optional<std::size_t>, std::string> remove_mod_from_game(
    const std::filesystem::path& record, const std::filesystem::path& game_folder, const std::string& label);

// Sets "gameExe" of the JSON settings file to `exe` unless it already names an existing file;
// whether it was written. The file is replaced whole (never left half written).
[[nodiscard]] std::expected<bool, std::string> write_game_exe_setting(const std::filesystem::path& settings_file,
                                                                      const std::filesystem::path& exe);

}  // namespace trovalen::mods
