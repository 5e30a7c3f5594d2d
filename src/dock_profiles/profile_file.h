// One dock profile as a file of its own, to move it between computers: the export writes a stored
// profile in the file {"kind": "trovalen-dock-profile", "version": 1, "profile": ...}; the reading
// takes such a file, or a bare profile, checks it and gives the profile back, normalised and
// without its id, for the interface to save as a new one. Neither touches the store's file.
#pragma once

#include "commands/named_file.h"
#include "dock_profiles/records.h"
#include "dock_profiles/store.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace trovalen::dock_profiles {

// The largest file the reading takes.
inline constexpr std::size_t kMaxProfileFileBytes = 65'536;

inline constexpr std::string_view kNotAProfileFile = "Ce fichier n'est pas un profil de dock Trovalen ZEZA.";
inline constexpr std::string_view kDamagedProfile = "Ce profil de dock est abîmé.";
inline constexpr std::string_view kProfileFileTooBig = "Ce fichier est trop gros pour un profil de dock.";

// The exported file's text (pretty, no line feed at its end) of `profile` as stored.
[[nodiscard]] std::string profile_export_text(const DockProfile& profile);

// Writes the stored profile `id` to the file the streamer chose (commands::write_chosen_file).
[[nodiscard]] std::expected<void, std::string> export_profile(const DockProfileStore& store, std::string_view id,
                                                              const commands::ChosenFile& file);

// The profile a file's text holds, or one of the two texts above.
[[nodiscard]] std::expected<DockProfile, std::string> parse_dock_profile_file(std::string_view text);

// Reads the file at `path`: only a regular file of at most kMaxProfileFileBytes, in UTF-8.
[[nodiscard]] std::expected<DockProfile, std::string> read_profile_file(const std::filesystem::path& path);

}  // namespace trovalen::dock_profiles
