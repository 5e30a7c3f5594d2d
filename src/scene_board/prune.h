// The clean-up of the case pictures at start-up: in the "scene-images" folder, the folders of
// board keys that no scene carries any more go, and in each remaining board folder the files that
// no case of a board with that key names.
#pragma once

#include "presets/records.h"

#include <filesystem>

namespace trovalen::scene_board {

// Runs before any command or page can reach the folder. A folder or file that cannot be listed or
// deleted is left; entries whose name is not a board key (8 lower-case hexadecimal digits) are
// never touched. Nothing is reported.
void prune_scene_images(const std::filesystem::path& images_dir, const presets::PresetsFile& scenes);

}  // namespace trovalen::scene_board
