// The folder the streamer chose for one of the maker's own games (found neither through Steam nor
// an installer): kept in the mods state, which detection looks at first, and in "settings.json".
#pragma once

#include "mods/mods_state.h"
#include "settings/settings.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::mods {

// The folder text as a page sends it: white space trimmed at both ends, the double quotes there
// taken off, white space trimmed again. Nothing when that leaves no text.
[[nodiscard]] std::optional<std::string> clean_folder_text(std::string_view text);

// Records or forgets the folder of one of the maker's own games: in the settings first, then in
// the mods state, so that a failed save changes nothing; the French failure text.
[[nodiscard]] std::expected<void, std::string> save_game_folder(ModsState& mods, SettingsStore* settings,
                                                                const std::string& game,
                                                                const std::optional<std::filesystem::path>& folder);

// The streamer's choice of folder for `game`, or none (absent, or only spaces and quotes) to
// forget it: the cleaned text must be an absolute path to an existing folder that is not a
// symbolic link ("Dossier introuvable : {}" otherwise, nothing changed), then it is saved as by
// save_game_folder. Blocking (it looks at the disk and writes the settings).
[[nodiscard]] std::expected<void, std::string> apply_game_folder(SettingsStore* settings, ModsState& mods,
                                                                 const std::string& game,
                                                                 const std::optional<std::string>& folder);

}  // namespace trovalen::mods
