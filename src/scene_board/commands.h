// The scene boards' and screen legends' commands: a scene's board read and saved, a case's own
// picture set from a file of the PC or cleared, a screen's legend read and saved. Each answers the
// board view as the interface edits it (switched-off rules and hidden cases included).
#pragma once

#include "base/files.h"
#include "board_settings/board_settings.h"
#include "board_view/board_store.h"
#include "board_view/view.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace trovalen::commands {
class CommandTable;
}
namespace trovalen::presets {
class SceneStore;
}
namespace trovalen::screens {
class ScreensStore;
}

namespace trovalen::scene_board {

using json::Json;

// The most a case picture may weigh (20 Mo): a file of exactly this size is taken.
inline constexpr std::uint64_t kMaxCaseImageBytes = 20ULL * 1024 * 1024;

// What the board commands hold.
struct SceneBoardDeps {
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<screens::ScreensStore> screens;  // none: the legend commands answer "Écran introuvable."
  std::filesystem::path images_dir;                // the "scene-images" folder
  board_view::BoardLookups lookups;
};

// The board folder of `key`; none for a text that is not a board key, which never names a folder.
[[nodiscard]] std::optional<std::filesystem::path> board_image_folder(const std::filesystem::path& images_dir,
                                                                      std::string_view key);

// The bytes of the open file (one named by an argument, opened under its rule:
// commands::open_named_file), read to at most `cap` bytes: what the copy takes is what is checked,
// even when the file grows after its size was read. `over_cap` when there is more, else the French
// refusal of the file.
struct CappedRead {
  std::string bytes;
  bool over_cap = false;
};
[[nodiscard]] std::expected<CappedRead, std::string> read_capped(const files::NamedFile& file, std::uint64_t cap);

// The operations, blocking; each answers the board view or a French error.
[[nodiscard]] std::expected<board_view::BoardView, std::string> scene_board(const SceneBoardDeps& deps,
                                                                            std::string_view id);
[[nodiscard]] std::expected<board_view::BoardView, std::string> scene_board_save(const SceneBoardDeps& deps,
                                                                                 std::string_view id,
                                                                                 boards::SceneOverlay settings);
[[nodiscard]] std::expected<board_view::BoardView, std::string> scene_board_set_image(
    const SceneBoardDeps& deps, std::string_view id, std::string_view rule, const std::filesystem::path& path);
[[nodiscard]] std::expected<board_view::BoardView, std::string> scene_board_clear_image(const SceneBoardDeps& deps,
                                                                                        std::string_view id,
                                                                                        std::string_view rule);
[[nodiscard]] std::expected<board_view::BoardView, std::string> screen_legend_of(const SceneBoardDeps& deps,
                                                                                 std::string_view id);
[[nodiscard]] std::expected<board_view::BoardView, std::string> screen_legend_save(const SceneBoardDeps& deps,
                                                                                   std::string_view id,
                                                                                   boards::SceneOverlay settings);

void register_scene_board_commands(commands::CommandTable& table, SceneBoardDeps deps);

}  // namespace trovalen::scene_board
