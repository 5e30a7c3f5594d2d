// Media files brought into a screen: each file checked (its content must be what its extension
// says), copied under a new name into the screen's folder, measured (videos and sounds), and
// added as a new item at the end of the screen. Blocking: run on the pool for blocking work.
#pragma once

#include "screens/records.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace trovalen::screens {

class ScreensStore;

inline constexpr std::size_t kMaxImportPaths = 50;

struct AddedFiles {
  std::vector<Screen> screens;       // the list as committed
  std::vector<std::string> refused;  // "<file name> : <reason>", in the order of the paths
};

// How long a stored media lasts: its video's or sound's own length, none for a picture or when
// its headers do not tell.
[[nodiscard]] std::optional<std::uint64_t> stored_media_duration_ms(const std::filesystem::path& file);

// Imports the files into the screen `screen_id` and commits the new items. Each path is taken
// under the rule for a file a page names (commands/named_file.h: a link in the file's own name is
// refused), and the file is checked, measured and copied through the one opening of it, so that
// what is copied into the served folder is the file the streamer picked, never what a link put in
// its place meanwhile points to. Fails ("Écran introuvable.", the item limit, the commit's error)
// with nothing added and the copies of this call removed.
[[nodiscard]] std::expected<AddedFiles, std::string> add_files_to_screen(ScreensStore& store,
                                                                         std::string_view screen_id,
                                                                         const std::vector<std::string>& paths);

}  // namespace trovalen::screens
